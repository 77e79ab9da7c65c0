/*
 * Provokes message boxes and opens windows on a screen too small for them, then measures where
 * they ended up. The box tests throw from a handler run by vcl::Invoke; MessageBoxWatch collects
 * the boxes shown in `seen`, and CheckWithinReach compares a collected box with the message
 * thrown. The window tests build an EmptyForm from a laid-out rectangle and compare its position
 * before and after it is shown. The expected numbers hold for a screen of exactly 160 by 120,
 * which initTestCase checks first.
 */
#include "tests/vcl/message_box_watch.h"
#include "tests/vcl/test_main.h"
#include "vcl/application.h"
#include "vcl/form.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>

#include <span>
#include <stdexcept>
#include <string>

// Run on a screen of 160 by 120 (Qt's offscreen platform, told so by its
// configuration file): the window and the boxes stay within reach.

namespace {

class EmptyForm : public vcl::TForm
{
public:
    explicit EmptyForm(const vcl::TFormDescription &description)
    {
        // Both spans are empty because this form publishes no fields or methods; the descriptions
        // passed to it have no controls that would need them.
        Load<EmptyForm>(description, std::span<const vcl::TPublishedField<EmptyForm>>(),
            std::span<const vcl::TPublishedMethod<EmptyForm>>());
    }
};

// 120 characters without a space, so a box cannot count on breaking the text between words.
const QString DriverPath = QStringLiteral(
    "/usr/lib/x86_64-linux-gnu/quorvel-demo/boards/modbus-rtu/ftdi-usb-serial-adapters/"
    "rs485-half-duplex-2/libDriver.so.1.4.2");

// Whether the box was within the screen, OK in it, and showed the start of
// `whole` and, when not all of it, the whole in its details.
void CheckWithinReach(const MessageBoxWatch::Seen &box, const QString &whole)
{
    // A check that fails in this function returns from here alone: the test is marked as failed,
    // but its caller goes on.
    QVERIFY2(
        box.screen.contains(box.frame), qPrintable(QStringLiteral("the box is at %1,%2, %3 by %4")
                                                       .arg(box.frame.x())
                                                       .arg(box.frame.y())
                                                       .arg(box.frame.width())
                                                       .arg(box.frame.height())));
    // The button needs a size of its own, and must lie inside both the box and the screen, for a
    // user to be able to press it.
    QVERIFY(!box.ok.isEmpty() && box.frame.contains(box.ok) && box.screen.contains(box.ok));
    QVERIFY(!box.text.isEmpty());
    // A shortened text is a prefix of the message with one ellipsis character after it, so
    // chopped(1) gives back the prefix. The details have to hold the message in full, since the
    // rest can be read nowhere else.
    if (box.text != whole) {
        QVERIFY(box.text.endsWith(QStringLiteral("…")));
        QVERIFY(whole.startsWith(box.text.chopped(1)));
        QCOMPARE(box.details, whole);
    }
}

} // namespace

class SmallScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt runs this before the other tests and leaves them out if it fails, so a wrong screen
        // shows up here and not as wrong positions later.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 160, 120));
    }

    void aBoxStaysWithinTheScreen_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("details");
        QTest::newRow("a short text") << QStringLiteral("The device is gone") << false;
        QTest::newRow("a path of 120 characters")
            << QStringLiteral("cannot load ") + DriverPath << false;
        QTest::newRow("ten thousand characters") << QStringLiteral("word ").repeated(2000) << false;
        QTest::newRow("many short lines") << QStringLiteral("a\n").repeated(100) << false;
        QTest::newRow("a path, its details shown")
            << QStringLiteral("cannot load ") + DriverPath << true;
    }

    // However little of the text fits, the box, OK and all, is on the screen.
    void aBoxStaysWithinTheScreen()
    {
        QFETCH(QString, message);
        QFETCH(bool, details);
        MessageBoxWatch watch;
        watch.whileShown = [&](QMessageBox *box) {
            if (!details)
                return;
            // The button that unfolds the details has the action role. Unfolding changes the
            // layout, so events are processed first and the frame and OK button measured again,
            // over the values recorded for the box earlier.
            for (QAbstractButton *button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::ActionRole)
                    button->click();
            }
            QCoreApplication::processEvents();
            watch.seen.back().frame = box->frameGeometry();
            watch.seen.back().ok = QRect(box->button(QMessageBox::Ok)->mapToGlobal(QPoint()),
                box->button(QMessageBox::Ok)->size());
        };
        const std::string thrown = message.toStdString();
        vcl::Invoke([&](vcl::TObject *) { throw std::runtime_error(thrown); }, nullptr);
        QCOMPARE(watch.seen.size(), 1u);
        // The box ends the message with a full stop: "The device is gone" is shown as "The device
        // is gone."
        CheckWithinReach(watch.seen[0], message + u'.');
        if (details)
            QVERIFY(!watch.seen[0].details.isEmpty());
    }

    // A window laid out for a larger screen is moved into this one, as
    // little as it takes; where it fits, it stays where it was laid out.
    void aWindowIsMovedIntoTheScreen_data()
    {
        QTest::addColumn<QRect>("laidOut");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("the panel, larger than the screen")
            << QRect(196, 180, 188, 166) << QPoint(0, 0);
        // The right edge would be at 296 and the bottom at 240; 160 - 100 and 120 - 60 give 60,60
        // as the nearest place that fits.
        QTest::newRow("a window that fits once moved")
            << QRect(196, 180, 100, 60) << QPoint(60, 60);
        QTest::newRow("a window that fits where it is") << QRect(10, 20, 100, 60) << QPoint(10, 20);
        QTest::newRow("a window past the top-left corner")
            << QRect(-50, -40, 100, 60) << QPoint(0, 0);
        // The axes are settled apart: 300 is wider than 160, so x becomes 0, while the height of
        // 60 fits once y goes from 100 to 60.
        QTest::newRow("a window wider than the screen, low")
            << QRect(30, 100, 300, 60) << QPoint(0, 60);
    }

    void aWindowIsMovedIntoTheScreen()
    {
        QFETCH(QRect, laidOut);
        QFETCH(QPoint, placed);
        EmptyForm form({.Name = "EmptyForm",
            .Caption = "Laid out elsewhere",
            .Left = laidOut.x(),
            .Top = laidOut.y(),
            .ClientWidth = laidOut.width(),
            .ClientHeight = laidOut.height(),
            .BorderStyle = vcl::TBorderStyle::Single,
            .Font = {.Name = "MS Sans Serif", .Height = -11},
            .Controls = {}});
        // The position is right as soon as the form is built, and showing it must not move it. The
        // size stays as laid out even where it exceeds the screen.
        QCOMPARE(form.pos(), placed);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.frameGeometry().topLeft(), placed);
        QCOMPARE(form.size(), laidOut.size());
    }
};

VCL_TEST_MAIN(SmallScreenTest)
#include "tst_small_screen.moc"
