#include "main/driver_calls.h"
#include "main/form1.h"
#include "tests/fake_driver.h"
#include "tests/vcl/message_box_watch.h"
#include "tests/vcl/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using fake_driver::Call;

namespace {

// Counts the paints a widget gets.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

bool BusyCursorShown()
{
    return QApplication::overrideCursor()
           && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

} // namespace

// The main window as the program makes it, its driver calls made on the
// panel's thread for them, on a fake driver whose calls may take their time.
class BusyTest : public QObject
{
    Q_OBJECT

    TPanelCalls panelCalls;
    std::unique_ptr<TDeviceCommands> commands;
    TForm1 *form = nullptr;
    std::thread::id setupThread;

    bool Busy() const { return QAccessible::queryAccessibleInterface(form)->state().busy; }

    // Runs `what` `ms` into the call about to be made.
    void During(int ms, std::function<void()> what) { QTimer::singleShot(ms, form, what); }

private slots:
    void initTestCase()
    {
        fake_driver::Reset();
        commands = std::make_unique<TDeviceCommands>(fake_driver::Library(), &panelCalls);
        vcl::Application()->CreateForm(form, *commands);
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"setup", 888, 10}}));
        setupThread = fake_driver::threads.at(0);
        QVERIFY(setupThread != std::this_thread::get_id());
        form->SelectFirst();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }

    void init() { fake_driver::Reset(); }

    // A driver may keep state for the thread it is called on.
    void everyCallIsMadeOnTheThreadThatMadeSetup()
    {
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        fake_driver::readinGives = 1;
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"open", 1}, {"close", 1}, {"readin", 1}}));
        QCOMPARE(form->Label1->Caption(), QStringLiteral("open"));
        QCOMPARE(fake_driver::threads, std::vector<std::thread::id>(3, setupThread));
        QVERIFY(!QApplication::overrideCursor());
    }

    // During a slow call the window paints and says it is busy; what is
    // clicked or typed meanwhile is dropped, not made into calls after it.
    void aSlowCallKeepsTheWindowAliveAndDropsItsInput()
    {
        fake_driver::pausingEntry = "open";
        fake_driver::pauseMs = 800;
        PaintCount paints(form->outp);
        bool cursorAtOnce = true, cursorLater = false, busyLater = false;
        int paintsBefore = 0, paintsLater = 0;
        During(40, [&] {
            cursorAtOnce = BusyCursorShown();
            QTest::mouseClick(form->Button2, Qt::LeftButton);
            QTest::keyClick(form->outp, Qt::Key_7);
            QTest::keyClick(form->Button3, Qt::Key_Space);
            paintsBefore = paints.paints;
            form->outp->update();
        });
        During(400, [&] {
            cursorLater = BusyCursorShown();
            busyLater = Busy();
            paintsLater = paints.paints;
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"open", 1}}));
        QCOMPARE(form->outp->Text(), QStringLiteral("1"));
        QVERIFY2(!cursorAtOnce, "the busy cursor waits a moment");
        QVERIFY(cursorLater);
        QVERIFY(busyLater);
        QVERIFY2(paintsLater > paintsBefore, "the field repaints during the call");
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!Busy());
        // The first input after the call is the first that counts.
        fake_driver::pausingEntry.clear();
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"open", 1}, {"close", 1}}));
    }

    void aSlowCallsExceptionIsReportedAsAQuickOnes()
    {
        fake_driver::pausingEntry = "readin";
        fake_driver::pauseMs = 300;
        fake_driver::throwingEntry = "readin";
        MessageBoxWatch watch;
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QCOMPARE(watch.seen.size(), 1u);
        QCOMPARE(watch.seen[0].text, QStringLiteral("readin failed."));
        QVERIFY(form->isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Last: the window is closed. A close asked for during a call is done
    // once the call has returned, and no call is made after it.
    void aCloseAskedForDuringASlowCallIsDoneAfterIt()
    {
        fake_driver::pausingEntry = "open";
        fake_driver::pauseMs = 400;
        bool shownAfterTheClose = false;
        During(100, [&] {
            form->close();
            shownAfterTheClose = form->isVisible();
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(shownAfterTheClose);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(vcl::Application()->Closing());
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"open", 1}}));
    }
};

VCL_TEST_MAIN(BusyTest)
#include "tst_busy.moc"
