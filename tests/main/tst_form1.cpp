/*
 * Runs the main window through its real controls while a recording fake stands in for the device
 * driver. Before each test init resets the fake, builds the commands on it, builds the form on the
 * commands and runs the form's creation step, so a test starts with one setup call already
 * recorded. Tests then show the window with Open, fill fields with Type, press buttons, and
 * compare both what the controls show and the exact list in fake_driver::calls. That list,
 * readinGives and throwingEntry are global state of the fake, so a test interested only in its own
 * clicks clears the list just before them.
 */
#include "main/form1.h"
#include "tests/fake_driver.h"
#include "tests/vcl/message_box_watch.h"
#include "tests/vcl/test_main.h"
#include "vcl/beep.h"

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QtMath>

#include <memory>
#include <string>
#include <vector>

using fake_driver::Call;

namespace QTest {
// Lets a failed QCOMPARE print both call lists. QCOMPARE frees the returned text with delete[],
// which is why it must be a qstrdup copy and not a pointer into the local string.
template <>
char *toString(const std::vector<Call> &calls)
{
    std::string text;
    // A blank goes in front of a call only when there is text already, so the list has no blank at
    // its start, and an empty list gives an empty string.
    for (const Call &call : calls)
        text += (text.empty() ? "" : " ") + ToString(call);
    return qstrdup(text.c_str());
}
} // namespace QTest

// The main window as the application object makes it, on a fake driver.
class Form1Test : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDeviceCommands> commands;
    // Built from *commands and declared after it, so that the form is destroyed first even without
    // cleanup.
    std::unique_ptr<TForm1> form;

    // The first control is selected before the window is shown, and the wait makes sure the window
    // is active, without which keyboard focus does not arrive. A QVERIFY that fails here records
    // the failure and returns from Open alone, not from the test that called it.
    void Open()
    {
        form->SelectFirst();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    // Any name other than "outp" gives the read field, so a data row must spell its field exactly.
    vcl::TSpinEdit *Field(const QString &name) { return name == "outp" ? form->outp : form->read; }

    vcl::TButton *Button(const QString &caption)
    {
        for (vcl::TButton *button : {form->Button1, form->Button2, form->Button3}) {
            if (button->Caption() == caption)
                return button;
        }
        // No button has this caption, as when a data row misspells it.
        return nullptr;
    }

    // Replaces the field's text by keyboard, as a user would. The focus stays in the field
    // afterwards, so what was typed is not yet brought within bounds: "25" stays "25" until a
    // button press takes the focus away.
    static void Type(vcl::TSpinEdit *field, const QString &text)
    {
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        // Clears the selected text on its own, so that an empty text leaves the field empty
        // instead of unchanged.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    static QString AccessibleText(QWidget *widget, QAccessible::Text kind)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        // The marker tells a widget without an accessible interface from one whose text is merely
        // empty.
        return accessible ? accessible->text(kind) : QStringLiteral("<none>");
    }

private slots:
    void init()
    {
        // The fake is reset before the form exists, because DoCreate makes the setup call that
        // tests expect to find as the first in the list.
        fake_driver::Reset();
        commands = std::make_unique<TDeviceCommands>(fake_driver::Library());
        form = std::make_unique<TForm1>(*commands);
        form->DoCreate();
    }

    // The form goes before the commands it was built on.
    void cleanup()
    {
        form.reset();
        commands.reset();
    }

    void startsWithOneSetupCallAndBothFieldsAtOne()
    {
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"setup", 888, 10}}));
        QCOMPARE(form->outp->Text(), QStringLiteral("1"));
        QCOMPARE(form->read->Text(), QStringLiteral("1"));
        QCOMPARE(form->Label1->Caption(), QString());
        Open();
        // SelectFirst in Open has put the focus on Button1, so the Space below presses it without
        // any Tab.
        QVERIFY(form->Button1->hasFocus());
        QTest::keyClick(form->Button1, Qt::Key_Space);
        // The 1 passed to open is the starting value of the outp field.
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"setup", 888, 10}, {"open", 1}}));
    }

    void closingTheWindowCallsNothing()
    {
        Open();
        // Drops the setup call made in init, so whatever is in the list at the end came from
        // closing or destroying the form.
        fake_driver::calls.clear();
        form->close();
        // Destroyed here and not left to cleanup, so that calls made by the destructor would be
        // seen too.
        form.reset();
        QCOMPARE(fake_driver::calls, std::vector<Call>{});
    }

    void theWindowIsLaidOut()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Quorvel demo"));
        QCOMPARE(form->pos(), QPoint(196, 180));
        QCOMPARE(form->size(), QSize(188, 166));
        // Equal limits mean that the window cannot be resized.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(form->font()).pixelSize(), 11);
    }

    void theControlsAreLaidOut_data()
    {
        // Geometry is relative to the form, and "text" is the caption of a button or the content
        // of a field.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Button1") << "Button1" << QRect(8, 48, 75, 25) << "Open";
        QTest::newRow("Button2") << "Button2" << QRect(88, 48, 75, 25) << "Close";
        QTest::newRow("Button3") << "Button3" << QRect(8, 128, 75, 25) << "Read";
        QTest::newRow("outp") << "outp" << QRect(8, 24, 73, 22) << "1";
        QTest::newRow("read") << "read" << QRect(8, 104, 121, 22) << "1";
    }

    void theControlsAreLaidOut()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        // The lookup goes by object name among the form's own children, so a control nested in
        // another widget would not be found.
        auto *control = form->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            QCOMPARE(button->text(), text);
            // With no default button, Enter pressed in a field has no button to click, which
            // enterInAFieldBeepsAndClicksNothing relies on.
            QVERIFY(!button->isDefault() && !button->autoDefault());
        } else {
            // The cast is unchecked: a row that names neither a button nor a spin edit must not be
            // added to the data.
            QCOMPARE(static_cast<vcl::TSpinEdit *>(control)->Text(), text);
        }
    }

    // Labels size themselves: their places and texts are fixed, their widths
    // those of the text in the face that stands in for the original one.
    void theLabelsFitTheirDesignWidths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("designWidth");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("Label2") << "Label2" << QPoint(8, 8) << "Sorties:" << 35 << 3;
        QTest::newRow("Label3") << "Label3" << QPoint(8, 88) << QString::fromUtf8("Entrée:") << 34
                                << 3;
        // Label1 is empty until the first Read, yet it keeps a small width of its own, so its row
        // has a design width of 3 and the narrower tolerance of 1.
        QTest::newRow("Label1") << "Label1" << QPoint(96, 136) << "" << 3 << 1;
    }

    void theLabelsFitTheirDesignWidths()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, place);
        QFETCH(QString, text);
        QFETCH(int, designWidth);
        QFETCH(int, tolerance);
        auto *label = form->findChild<vcl::TLabel *>(name, Qt::FindDirectChildrenOnly);
        QVERIFY(label);
        QCOMPARE(label->pos(), place);
        QCOMPARE(label->Caption(), text);
        QCOMPARE(label->height(), 13);
        // For "Sorties:", designed 35 wide with a tolerance of 3, widths from 32 to 38 pass. The
        // message shows the actual width when the check fails.
        QVERIFY2(qAbs(label->width() - designWidth) <= tolerance,
            qPrintable(QString::number(label->width())));
        QVERIFY(form->rect().contains(label->geometry()));
    }

    // The web address is ours, and its width follows the face it is set in,
    // as any label's does: what is fixed is its place, and that it fits the
    // window.
    void theWebAddressKeepsItsPlaceAndFitsTheWindow()
    {
        const vcl::TLabel *label = form->Label4;
        QCOMPARE(label->pos(), QPoint(64, 152));
        QCOMPARE(label->Caption(), QStringLiteral("quorvel.example"));
        QCOMPARE(label->height(), 13);
        // The advance is rounded up, so that a fraction of a pixel does not cut off the last
        // letter.
        QCOMPARE(label->width(),
            qCeil(QFontMetricsF(label->font()).horizontalAdvance(label->Caption())));
        QVERIFY(form->rect().contains(label->geometry()));
    }

    void tabGoesOpenCloseReadThenTheFields()
    {
        Open();
        // Open leaves the focus on Button1, so the first Tab reaches Button2, and the fifth goes
        // round from the read field to Button1 again.
        const std::vector<QWidget *> order
            = {form->Button2, form->Button3, form->outp, form->read, form->Button1};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void aClickTakesTheFieldWithinBoundsFirst_data()
    {
        // "typed" goes into the field, "shown" is the field's text after the click, and "entry"
        // with "number" is the one driver call the click must make.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("number");
        // The two fields have different upper bounds: 25 in outp becomes 21, while 20 in read, in
        // a row below, becomes 16.
        QTest::newRow("25 then Open") << "outp"
                                      << "25"
                                      << "Open"
                                      << "21"
                                      << "open" << 21;
        // Text that is no number stays on show as typed, but the driver gets the minimum, 1. The
        // emptied field in the next row behaves alike.
        QTest::newRow("a lone minus then Open") << "outp"
                                                << "-"
                                                << "Open"
                                                << "-"
                                                << "open" << 1;
        QTest::newRow("emptied then Close") << "outp"
                                            << ""
                                            << "Close"
                                            << ""
                                            << "close" << 1;
        QTest::newRow("0 then Close") << "outp"
                                      << "0"
                                      << "Close"
                                      << "1"
                                      << "close" << 1;
        QTest::newRow("7 then Close") << "outp"
                                      << "7"
                                      << "Close"
                                      << "7"
                                      << "close" << 7;
        QTest::newRow("20 then Read") << "read"
                                      << "20"
                                      << "Read"
                                      << "16"
                                      << "readin" << 16;
        QTest::newRow("5 then Read") << "read"
                                     << "5"
                                     << "Read"
                                     << "5"
                                     << "readin" << 5;
    }

    void aClickTakesTheFieldWithinBoundsFirst()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, shown);
        QFETCH(QString, entry);
        QFETCH(int, number);
        Open();
        Type(Field(field), typed);
        // Cleared after the typing, so that the comparison below also proves that the click made
        // exactly one call.
        fake_driver::calls.clear();
        // The click moves the focus to the button, which makes the field correct its text before
        // the handler reads the number.
        QTest::mouseClick(Button(button), Qt::LeftButton);
        QCOMPARE(Field(field)->Text(), shown);
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{entry.toStdString(), number}}));
    }

    void openAndCloseUseOnlyTheOutputField()
    {
        Open();
        // The two fields get different numbers, so a handler reading the wrong one would pass 9
        // instead of 3.
        Type(form->read, QStringLiteral("9"));
        Type(form->outp, QStringLiteral("3"));
        fake_driver::calls.clear();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"open", 3}, {"close", 3}}));
    }

    void readShowsTheStatusWord_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("word");
        // Only the value 1 reads as open. The rows for 2 and 255 rule out a handler that takes
        // every nonzero value for open.
        QTest::newRow("1 is open") << 1 << "open";
        QTest::newRow("0 is close") << 0 << "close";
        QTest::newRow("2 is close") << 2 << "close";
        QTest::newRow("255 is close") << 255 << "close";
    }

    void readShowsTheStatusWord()
    {
        QFETCH(int, result);
        QFETCH(QString, word);
        Open();
        // Set after Open and before the click, since the fake hands this value to the next Read.
        fake_driver::readinGives = TInputState(result);
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QCOMPARE(form->Label1->Caption(), word);
        QCOMPARE(AccessibleText(form->Label1, QAccessible::Name), word);
        // The result of Read, heard on it.
        QCOMPARE(AccessibleText(form->Button3, QAccessible::Description), word);
        // Open and Close leave it.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QCOMPARE(form->Label1->Caption(), word);
    }

    void everyReadAsksTheDriver()
    {
        Open();
        fake_driver::readinGives = 1;
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        fake_driver::readinGives = 0;
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QCOMPARE(form->Label1->Caption(), QStringLiteral("close"));
        // Two identical readin calls show that the second Read did not reuse the first result. The
        // setup call is still in the list because this test never clears it.
        QCOMPARE(fake_driver::calls,
            (std::vector<Call>{{"setup", 888, 10}, {"readin", 1}, {"readin", 1}}));
    }

    void enterInAFieldBeepsAndClicksNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("outp") << "outp";
        QTest::newRow("read") << "read";
    }

    void enterInAFieldBeepsAndClicksNothing()
    {
        QFETCH(QString, field);
        Open();
        Field(field)->setFocus(Qt::TabFocusReason);
        fake_driver::calls.clear();
        // The beep count runs on for the whole program, so only the difference across the key
        // press means anything.
        const int before = vcl::BeepsSoFar();
        QTest::keyClick(Field(field), Qt::Key_Return);
        QCOMPARE(vcl::BeepsSoFar() - before, 1);
        QCOMPARE(fake_driver::calls, std::vector<Call>{});
    }

    // Up at 16 in read and Down at 1 in outp leave the numbers as they are, neither passing the
    // bound nor wrapping round to the other end.
    void upAndDownStopAtTheBounds()
    {
        Open();
        Type(form->read, QStringLiteral("16"));
        QTest::keyClick(form->read, Qt::Key_Up);
        QCOMPARE(form->read->Text(), QStringLiteral("16"));
        form->outp->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->outp, Qt::Key_Down);
        QCOMPARE(form->outp->Text(), QStringLiteral("1"));
    }

    void aReadThatThrowsIsReportedAndTheWordStays()
    {
        Open();
        // A first Read that succeeds puts "open" in the label, so the check at the end can tell a
        // word that stayed from one that was cleared.
        fake_driver::readinGives = 1;
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        fake_driver::throwingEntry = "readin";
        // The watch must exist before the click: the error box opens during it, and the watch's
        // timer is what presses OK so that the click can return.
        MessageBoxWatch watch;
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QCOMPARE(watch.seen.size(), 1u);
        QCOMPARE(watch.seen[0].text, QStringLiteral("readin failed."));
        QCOMPARE(watch.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(form->Label1->Caption(), QStringLiteral("open"));
        QVERIFY(form->isVisible());
    }

    void aSetupThatThrowsIsReportedAndTheWindowStillOpens()
    {
        // The form made by init has already run its setup, so it is dropped and the fake reset
        // before setup is made to throw for a new form on the same commands.
        form.reset();
        fake_driver::Reset();
        fake_driver::throwingEntry = "setup";
        form = std::make_unique<TForm1>(*commands);
        MessageBoxWatch watch;
        form->DoCreate();
        QCOMPARE(watch.seen.size(), 1u);
        QCOMPARE(watch.seen[0].text, QStringLiteral("setup failed."));
        // From here on the driver works again, so the click on Button1 goes through.
        fake_driver::throwingEntry.clear();
        Open();
        QVERIFY(form->isVisible());
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // The fake records a call even when it throws from it, so the failed setup stands in the
        // list ahead of open.
        QCOMPARE(fake_driver::calls, (std::vector<Call>{{"setup", 888, 10}, {"open", 1}}));
    }

    void screenReadersGetNamesAndTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        // The fields take their names from the labels above them, while buttons and Label4 are
        // named by their own captions.
        QTest::newRow("outp") << "outp"
                              << "Sorties:";
        QTest::newRow("read") << "read" << QString::fromUtf8("Entrée:");
        QTest::newRow("Button1") << "Button1"
                                 << "Open";
        QTest::newRow("Button2") << "Button2"
                                 << "Close";
        QTest::newRow("Button3") << "Button3"
                                 << "Read";
        QTest::newRow("Label4") << "Label4"
                                << "quorvel.example";
    }

    void screenReadersGetNamesAndTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        auto *control = form->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        QCOMPARE(AccessibleText(control, QAccessible::Name), accessibleName);
        if (auto *field = dynamic_cast<vcl::TSpinEdit *>(control)) {
            // A lone minus is no number, so this shows that the accessible value is the text on
            // show and not the number read from it.
            field->SetText(QStringLiteral("-"));
            QCOMPARE(AccessibleText(field, QAccessible::Value), QStringLiteral("-"));
        }
    }
};

VCL_TEST_MAIN(Form1Test)
#include "tst_form1.moc"
