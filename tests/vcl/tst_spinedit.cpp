/*
 * Drives a real spin edit in an active window with keys, mouse clicks, input method events, the
 * clipboard and the accessibility interface, and compares the text, the value and the number of
 * beeps afterwards. Typed and composed characters pass a filter that refuses with a beep, while
 * pasted text is trimmed and cut instead. Bounds are applied when the field is left or stepped,
 * not while it is typed in, so many tests use "25" against a maximum of 21 to tell the two apart.
 * Tests share the widgets that init builds anew for each run.
 */
#include "tests/vcl/str_to_int_cases.h"
#include "tests/vcl/test_main.h"
#include "vcl/beep.h"
#include "vcl/spin_edit.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <string>

// A field from 1 to 21 holding at most 2 characters, in a window with a
// second control to take the focus from it.
class SpinEditTest : public QObject
{
    Q_OBJECT

    enum Step { UpKey, DownKey, UpArrow, DownArrow };

    // Owns the two controls below through Qt's parent and child relation; they are plain pointers
    // that are valid from init until cleanup.
    std::unique_ptr<QWidget> window;
    vcl::TSpinEdit *edit = nullptr;
    QPushButton *other = nullptr;

    // Empties the field and then types as a user would, so the keys meet the filter and the length
    // limit, and the result can be shorter than `keys`. An empty string just clears the field. The
    // text is not brought within bounds, as the focus stays.
    void Type(const QString &keys)
    {
        edit->SetText(QString());
        QTest::keyClicks(edit, keys);
    }

private slots:
    void init()
    {
        // Qt calls this before each test and each data row. Setting the locale here undoes what a
        // row of typing() may have set, so the decimal separator is the point again.
        QLocale::setDefault(QLocale::c());
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        edit = new vcl::TSpinEdit(window.get());
        edit->SetMinValue(1);
        edit->SetMaxValue(21);
        edit->SetMaxLength(2);
        edit->SetValue(1);
        other = new QPushButton(QStringLiteral("other"), window.get());
        layout->addWidget(edit);
        layout->addWidget(other);
        window->show();
        window->activateWindow();
        // The focus goes to a widget only in an active window. Without this wait, Tab,
        // focusObject() and the tests on leaving the field would have no focus to work with.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus(Qt::TabFocusReason);
        QVERIFY(edit->hasFocus());
    }

    void cleanup() { window.reset(); }

    void valueIsTheTextAsAnInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // The cases have an optional value. One without a value is expected to read as 1, the
        // minimum set in init, and its row name says so.
        for (const StrToIntCase &known : kStrToIntCases) {
            const std::string name(known.name);
            // No number reads as the field's minimum.
            QTest::newRow((known.value ? name : name + ": the minimum").c_str())
                << QString::fromStdU16String(std::u16string(known.text)) << known.value.value_or(1);
        }
    }

    void valueIsTheTextAsAnInteger()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        // Replaces the limit of 2 from init, so that a longer case reaches the field uncut.
        edit->SetMaxLength(0);
        edit->SetText(text);
        QCOMPARE(edit->Value(), value);
        QCOMPARE(edit->Text(), text); // reading rewrites nothing
    }

    void leavingBringsTheTextWithinBounds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::newRow("above the maximum") << "25"
                                           << "21";
        QTest::newRow("far above") << "99"
                                   << "21";
        QTest::newRow("below the minimum") << "0"
                                           << "1";
        QTest::newRow("negative") << "-5"
                                  << "1";
        QTest::newRow("within bounds, kept") << "7"
                                             << "7";
        QTest::newRow("the maximum, kept") << "21"
                                           << "21";
        // Text that is no number reads as the minimum, 1, which is within bounds. Leaving
        // therefore finds nothing to correct and keeps the text as typed, instead of writing "1"
        // over it.
        QTest::newRow("a lone minus reads 1, kept") << "-"
                                                    << "-";
        QTest::newRow("empty reads 1, kept") << ""
                                             << "";
        QTest::newRow("a decimal separator reads 1, kept") << "1."
                                                           << "1.";
        QTest::newRow("signed, within bounds, kept") << "+9"
                                                     << "+9";
    }

    void leavingBringsTheTextWithinBounds()
    {
        QFETCH(QString, typed);
        QFETCH(QString, left);
        Type(typed);
        // Checked before the focus moves: "25" has to stand while the field is edited, which shows
        // that the later change to "21" comes from leaving and not from typing.
        QCOMPARE(edit->Text(), typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(other->hasFocus());
        QCOMPARE(edit->Text(), left);
    }

    void clickingAnotherControlLeavesTheFieldFirst()
    {
        Type(QStringLiteral("25"));
        QString textWhenClicked;
        // The press moves the focus to the button and the click is reported on release, so a click
        // handler that reads the field already sees the corrected "21" and not the "25" typed.
        connect(other, &QPushButton::clicked, this, [&] { textWhenClicked = edit->Text(); });
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(textWhenClicked, QStringLiteral("21"));
    }

    void switchingToAnotherWindowIsNotLeaving()
    {
        Type(QStringLiteral("25"));
        // The event is sent by hand with the reason Qt gives when another window becomes active. A
        // user who switches windows and comes back finds the unfinished "25" as it was.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(edit, &away);
        QCOMPARE(edit->Text(), QStringLiteral("25"));
    }

    void stepsStayWithinBounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("stepped");
        // Steps travel as int, since a test data column needs a type known to Qt's meta-type
        // system; the test casts them back to Step.
        QTest::newRow("Up at the maximum") << "21" << int(UpKey) << "21";
        QTest::newRow("Down at the minimum") << "1" << int(DownKey) << "1";
        QTest::newRow("Up") << "5" << int(UpKey) << "6";
        QTest::newRow("Down") << "5" << int(DownKey) << "4";
        // The step is taken from the number read and the result is then brought within bounds.
        // From "25", up gives 26 and down gives 24, and both end at 21.
        QTest::newRow("Up above the maximum") << "25" << int(UpKey) << "21";
        QTest::newRow("Down above the maximum") << "25" << int(DownKey) << "21";
        // No number counts as 1 here too: up from "-" gives 2, and down from an empty field gives
        // 0, which is raised to 1 and written out.
        QTest::newRow("Up from a lone minus") << "-" << int(UpKey) << "2";
        QTest::newRow("Down from empty") << "" << int(DownKey) << "1";
        QTest::newRow("up arrow") << "5" << int(UpArrow) << "6";
        QTest::newRow("down arrow") << "5" << int(DownArrow) << "4";
        QTest::newRow("up arrow at the maximum") << "21" << int(UpArrow) << "21";
        QTest::newRow("down arrow at the minimum") << "1" << int(DownArrow) << "1";
    }

    void stepsStayWithinBounds()
    {
        QFETCH(QString, text);
        QFETCH(int, step);
        QFETCH(QString, stepped);
        Type(text);
        switch (Step(step)) {
        case UpKey:
            QTest::keyClick(edit, Qt::Key_Up);
            break;
        case DownKey:
            QTest::keyClick(edit, Qt::Key_Down);
            break;
        case UpArrow:
            // The arrows are part of the field itself, at its right edge: 6 pixels in from the
            // right, 4 from the top for up and 4 from the bottom for down.
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, 4));
            break;
        case DownArrow:
            QTest::mouseClick(
                edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() - 4));
            break;
        }
        QCOMPARE(edit->Text(), stepped);
    }

    void pageKeysDoNotStep()
    {
        Type(QStringLiteral("5"));
        QTest::keyClick(edit, Qt::Key_PageUp);
        QTest::keyClick(edit, Qt::Key_PageDown);
        QCOMPARE(edit->Text(), QStringLiteral("5"));
    }

    void typing_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        QTest::newRow("digits") << "C"
                                << "12"
                                << "12" << 0;
        QTest::newRow("signs") << "C"
                               << "+-"
                               << "+-" << 0;
        QTest::newRow("the decimal point") << "C"
                                           << "1."
                                           << "1." << 0;
        QTest::newRow("a letter") << "C"
                                  << "a"
                                  << "" << 1;
        QTest::newRow("a blank") << "C"
                                 << " "
                                 << "" << 1;
        // The filter on typing is narrower than what the field can read: "$" starts a hexadecimal
        // number and gets in by pasting, but is refused as a key.
        QTest::newRow("$ is refused as typed") << "C"
                                               << "$"
                                               << "" << 1;
        // Refused characters beep one by one and do not stop those after them: x and y give two
        // beeps, and 7 still arrives.
        QTest::newRow("a digit after refused letters") << "C"
                                                       << "xy7"
                                                       << "7" << 2;
        QTest::newRow("a comma where the point is the separator") << "C"
                                                                  << ","
                                                                  << "" << 1;
        QTest::newRow("the German separator") << "de_DE"
                                              << "1,"
                                              << "1," << 0;
        QTest::newRow("a point where the comma is the separator") << "de_DE"
                                                                  << "."
                                                                  << "" << 1;
        // The third digit is dropped by the length limit and not by the filter, so there is no
        // beep.
        QTest::newRow("at most two characters") << "C"
                                                << "123"
                                                << "12" << 0;
    }

    void typing()
    {
        QFETCH(QString, locale);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        // The field already exists when the locale changes, so the separator has to be looked up
        // as keys are typed and not kept from its creation.
        QLocale::setDefault(QLocale(locale));
        // The counter runs on through the whole program, so only the difference from here to the
        // end of the test counts.
        const int before = vcl::BeepsSoFar();
        Type(keys);
        QCOMPARE(edit->Text(), text);
        QCOMPARE(vcl::BeepsSoFar() - before, beeps);
    }

    // With Alt or the logo key held, no key types into the field, not even a
    // digit; Ctrl's keys stay editing commands.
    void keysWithAltOrTheLogoKeyTypeNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Alt+a") << int(Qt::Key_A) << "a" << int(Qt::AltModifier);
        QTest::newRow("Alt+Shift+F")
            << int(Qt::Key_F) << "F" << int(Qt::AltModifier | Qt::ShiftModifier);
        // A digit would pass the filter, and "1" leaves room for one more character, so the
        // modifier alone is the reason for the refusal.
        QTest::newRow("Alt+5") << int(Qt::Key_5) << "5" << int(Qt::AltModifier);
        QTest::newRow("the logo key and x") << int(Qt::Key_X) << "x" << int(Qt::MetaModifier);
        QTest::newRow("the logo key and 7") << int(Qt::Key_7) << "7" << int(Qt::MetaModifier);
        QTest::newRow("Ctrl+Alt+q")
            << int(Qt::Key_Q) << "q" << int(Qt::ControlModifier | Qt::AltModifier);
    }

    void keysWithAltOrTheLogoKeyTypeNothing()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        Type(QStringLiteral("1"));
        const int before = vcl::BeepsSoFar();
        // The event is built by hand so that the row decides the text that comes with the key,
        // whatever the platform or the test library would make of the modifiers.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(edit, &press);
        QCOMPARE(edit->Text(), QStringLiteral("1"));
        QCOMPARE(vcl::BeepsSoFar() - before, 1);
    }

    // Ctrl held with the keypad or a third level still types what the key
    // gives, which meets the filter as any typed character does.
    void keysWithCtrlMeetTheFilter_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shown");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Ctrl+KP_Multiply")
            << int(Qt::Key_Asterisk) << "*" << int(ctrl | Qt::KeypadModifier) << "1";
        QTest::newRow("Ctrl+KP_Divide")
            << int(Qt::Key_Slash) << "/" << int(ctrl | Qt::KeypadModifier) << "1";
        QTest::newRow("Ctrl+Shift+KP_Multiply")
            << int(Qt::Key_Asterisk) << "*" << int(ctrl | Qt::ShiftModifier | Qt::KeypadModifier)
            << "1";
        // The key gives the euro sign through the third level. Ctrl does not turn it into a
        // command, so it arrives as a character and is refused.
        QTest::newRow("Ctrl+AltGr+E, German") << int(Qt::Key_E) << QStringLiteral("\u20ac")
                                              << int(ctrl | Qt::GroupSwitchModifier) << "1";
        QTest::newRow("Ctrl+AltGr+2, German")
            << int(Qt::Key_twosuperior) << QStringLiteral("\u00b2")
            << int(ctrl | Qt::GroupSwitchModifier) << "1";
        QTest::newRow("Ctrl+KP_5 is a digit")
            << int(Qt::Key_5) << "5" << int(ctrl | Qt::KeypadModifier) << "15";
    }

    void keysWithCtrlMeetTheFilter()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QString, shown);
        Type(QStringLiteral("1"));
        const int before = vcl::BeepsSoFar();
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(edit, &press);
        QCOMPARE(edit->Text(), shown);
        // The beep follows from the expected text: "1" unchanged means the character was refused
        // with one beep, while "15" means it was taken silently.
        QCOMPARE(vcl::BeepsSoFar() - before, shown == QLatin1String("1") ? 1 : 0);
    }

    // Whatever text the platform gives Ctrl's keys: a control character, as
    // X11 does, or the letter itself.
    void ctrlKeysStillEdit_data()
    {
        QTest::addColumn<bool>("letters");
        QTest::newRow("as control characters") << false;
        QTest::newRow("as letters") << true;
    }

    void ctrlKeysStillEdit()
    {
        QFETCH(bool, letters);
        const auto ctrl = [&](Qt::Key key, char letter) {
            // The control character is the letter's place in the alphabet: 'a' gives 1, 'c' gives
            // 3, 'v' gives 22 and 'z' gives 26. The letters passed in must be lower case for this
            // to hold.
            const QString text
                = letters ? QString(QChar(letter)) : QString(QChar(letter - 'a' + 1));
            QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, text);
            QApplication::sendEvent(edit, &press);
        };
        Type(QStringLiteral("12"));
        const int before = vcl::BeepsSoFar();
        // The steps build on one another. Select all and copy put "12" on the clipboard, Backspace
        // deletes the selection, paste brings "12" back, and undo takes back that paste alone,
        // leaving the field empty. None of them may beep.
        ctrl(Qt::Key_A, 'a');
        ctrl(Qt::Key_C, 'c');
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->Text(), QString());
        ctrl(Qt::Key_V, 'v');
        QCOMPARE(edit->Text(), QStringLiteral("12"));
        ctrl(Qt::Key_Z, 'z');
        QCOMPARE(edit->Text(), QString());
        QCOMPARE(vcl::BeepsSoFar(), before);
    }

    // Dead keys, Compose and input methods hand the field whole characters,
    // which meet the same filter as typed keys.
    void composedCharactersMeetTheFilter_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        QTest::newRow("an acute e") << QStringLiteral("\u00e9") << "1" << 1;
        QTest::newRow("a copyright sign") << QStringLiteral("\u00a9") << "1" << 1;
        QTest::newRow("a tilde") << "~"
                                 << "1" << 1;
        // A digit to Unicode, but not one of 0 to 9, so it is refused like a letter.
        QTest::newRow("a full-width digit") << QStringLiteral("\uff15") << "1" << 1;
        // A committed line feed is refused with a beep, whereas in a paste it silently ends the
        // text.
        QTest::newRow("a line feed") << "\n"
                                     << "1" << 1;
        QTest::newRow("a digit") << "5"
                                 << "15" << 0;
        QTest::newRow("a sign") << "-"
                                << "1-" << 0;
        // An empty commit closes the composition without offering a character, so there is nothing
        // to refuse and no beep.
        QTest::newRow("nothing, only the end of a composition") << ""
                                                                << "1" << 0;
    }

    void composedCharactersMeetTheFilter()
    {
        QFETCH(QString, commit);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        Type(QStringLiteral("1"));
        const int before = vcl::BeepsSoFar();
        // Opens a composition with an accent as its pre-edit, the way a dead key does. The commit
        // that follows replaces the accent, which must neither stay in the text nor beep by
        // itself.
        QInputMethodEvent composing(QStringLiteral("\u00b4"), {});
        QApplication::sendEvent(edit, &composing);
        QInputMethodEvent composed;
        composed.setCommitString(commit);
        QApplication::sendEvent(edit, &composed);
        QCOMPARE(edit->Text(), text);
        QCOMPARE(vcl::BeepsSoFar() - before, beeps);
        // Nothing of the composition is left behind.
        QCOMPARE(edit->inputMethodQuery(Qt::ImSurroundingText).toString(), text);
    }

    // An input method that commits its pre-edit as the focus leaves sends it
    // late, into the control the focus went to. The pre-edit is settled in
    // the field it was typed in, and its late copy lands nowhere.
    void aPreEditStaysInTheFieldItWasTypedIn()
    {
        auto *second = new vcl::TSpinEdit(window.get());
        second->SetMinValue(1);
        second->SetMaxValue(16);
        second->SetMaxLength(2);
        second->SetValue(1);
        window->layout()->addWidget(second);
        second->show();
        Type(QString());
        QInputMethodEvent composing(QStringLiteral("7"), {});
        QApplication::sendEvent(QGuiApplication::focusObject(), &composing);
        // The click lands near the left edge, away from the arrows, so it moves the focus without
        // stepping the value.
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(4, second->height() / 2));
        QVERIFY(second->hasFocus());
        // Losing the focus turned the pre-edit into text of the first field. The commit sent next
        // repeats the same "7" and goes to whichever object has the focus, now the second field,
        // which has to ignore it.
        QCOMPARE(edit->Text(), QStringLiteral("7"));
        QInputMethodEvent late;
        late.setCommitString(QStringLiteral("7"));
        QApplication::sendEvent(QGuiApplication::focusObject(), &late);
        QCOMPARE(second->Text(), QStringLiteral("1"));
        // What is then typed there is the user's own.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("7"));
        // End puts the caret behind the 1, so the 7 makes "17". That is above this field's maximum
        // of 16 but stays, because the field still has the focus.
        QTest::keyClick(second, Qt::Key_End);
        QApplication::sendEvent(QGuiApplication::focusObject(), &typed);
        QCOMPARE(second->Text(), QStringLiteral("17"));
    }

    // A pre-edit left open meets the filter as it is settled.
    void aSettledPreEditMeetsTheFilter()
    {
        Type(QString());
        const int before = vcl::BeepsSoFar();
        QInputMethodEvent composing(QStringLiteral("\u00e9"), {});
        QApplication::sendEvent(QGuiApplication::focusObject(), &composing);
        // Moving the focus settles the open pre-edit. The accented letter is refused then, with
        // one beep, and the field stays empty.
        other->setFocus(Qt::MouseFocusReason);
        QCOMPARE(edit->Text(), QString());
        QCOMPARE(vcl::BeepsSoFar() - before, 1);
    }

    void enterIsRefusedWithABeep_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    }

    void enterIsRefusedWithABeep()
    {
        QFETCH(int, key);
        // 25 is above the maximum, so if Enter applied the bounds as leaving does, the text would
        // turn into "21" and give it away.
        Type(QStringLiteral("25"));
        const int before = vcl::BeepsSoFar();
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(vcl::BeepsSoFar() - before, 1);
        QCOMPARE(edit->Text(), QStringLiteral("25")); // not committed either
        QVERIFY(edit->hasFocus());
    }

    void controlKeysEdit()
    {
        Type(QStringLiteral("12"));
        const int before = vcl::BeepsSoFar();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->Text(), QStringLiteral("1"));
        QTest::keyClick(edit, Qt::Key_Home);
        // Home first, because Delete removes the character behind the caret and would find none at
        // the end of the text.
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->Text(), QString());
        QCOMPARE(vcl::BeepsSoFar(), before);
    }

    void pasteIsCutToTheLengthButNotFiltered_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // The cut happens before the value is read: "$1F" is 31 in full, but the two characters
        // kept, "$1", read as 1.
        QTest::newRow("hexadecimal") << "$1F"
                                     << "$1" << 1;
        QTest::newRow("hexadecimal in range") << "xA"
                                              << "xA" << 10;
        QTest::newRow("letters") << "ab"
                                 << "ab" << 1;
        QTest::newRow("a long number") << "12345"
                                       << "12" << 12;
        QTest::newRow("a leading blank is dropped") << " 9"
                                                    << "9" << 9;
        QTest::newRow("a trailing blank is dropped") << "7 "
                                                     << "7" << 7;
        QTest::newRow("a trailing tab") << "7\t"
                                        << "7" << 7;
        QTest::newRow("a zero-width space") << QStringLiteral("7\u200b") << "7" << 7;
        QTest::newRow("a leading no-break space") << QStringLiteral("\u00a07") << "7" << 7;
        QTest::newRow("blanks around a line") << QStringLiteral("\t8\u00a0\r\n") << "8" << 8;
        QTest::newRow("a spreadsheet cell: stops at the line feed") << "5\n"
                                                                    << "5" << 5;
        QTest::newRow("a line from Windows") << "7\r\n"
                                             << "7" << 7;
        QTest::newRow("two lines") << "8\n9"
                                   << "8" << 8;
        // Everything from the first line break on is dropped, which leaves nothing here. The paste
        // still replaces the selected text, so the field ends up empty and reads as 1.
        QTest::newRow("a line break first gives nothing") << "\n5"
                                                          << "" << 1;
        QTest::newRow("a Unicode line separator") << QStringLiteral("6\u2028") << "6" << 6;
        // Blanks are dropped before the field's length cuts what is left.
        QTest::newRow("a blank before two digits") << " 12"
                                                   << "12" << 12;
        // Cutting to two characters first would keep the tab and the 1, and the field would show 1
        // instead of 15.
        QTest::newRow("a tab before two digits") << "\t15"
                                                 << "15" << 15;
        QTest::newRow("a no-break space before two digits")
            << QStringLiteral("\u00a020") << "20" << 20;
        QTest::newRow("a zero-width space before two digits")
            << QStringLiteral("\u200b13") << "13" << 13;
        // This blank is not at either end, yet it is dropped as well and the digits on both sides
        // join up.
        QTest::newRow("a zero-width space within the number")
            << QStringLiteral("1\u200b2") << "12" << 12;
        QTest::newRow("a right-aligned cell") << "  7"
                                              << "7" << 7;
    }

    void pasteIsCutToTheLengthButNotFiltered()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        QFETCH(int, value);
        QGuiApplication::clipboard()->setText(clipboard);
        // The selection makes the paste replace the "1" from init, which would otherwise use up
        // one of the two characters allowed.
        edit->selectAll();
        const int before = vcl::BeepsSoFar();
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->Text(), text);
        QCOMPARE(edit->Value(), value);
        QCOMPARE(vcl::BeepsSoFar(), before);
    }

    // What was in the field on either side of the paste is kept.
    void aPasteInTheMiddleStopsAtItsLineBreak()
    {
        Type(QStringLiteral("1"));
        // With the caret in front of the 1, the paste inserts the 5 and drops the line break and
        // the 9. The caret must then stand at 1, right after the pasted 5 and not at the end of
        // the field.
        QTest::keyClick(edit, Qt::Key_Home);
        QGuiApplication::clipboard()->setText(QStringLiteral("5\n9"));
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->Text(), QStringLiteral("51"));
        QCOMPARE(edit->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    }

    void aScreenReaderSeesTheFieldsNumberAndBounds()
    {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(field && field->valueInterface());
        QAccessibleValueInterface *value = field->valueInterface();
        QCOMPARE(field->role(), QAccessible::SpinBox);
        QCOMPARE(value->currentValue().toDouble(), 1.0);
        QCOMPARE(value->minimumValue().toInt(), 1);
        QCOMPARE(value->maximumValue().toInt(), 21);
        QCOMPARE(value->minimumStepSize().toInt(), 1);
        // The number as reading gives it: not clamped, the minimum for no number.
        Type(QStringLiteral("25"));
        QCOMPARE(value->currentValue().toDouble(), 25.0);
        Type(QStringLiteral("-"));
        QCOMPARE(value->currentValue().toDouble(), 1.0);
    }

    void aScreenReaderHearsTheBoundsAsTheDescription()
    {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(edit);
        QCOMPARE(field->text(QAccessible::Description), QStringLiteral("1 to 21"));
        edit->SetMinValue(-5);
        // The description follows the bounds as they change, through the same interface pointer,
        // so it cannot be a text fixed when the interface was made.
        QCOMPARE(field->text(QAccessible::Description), QStringLiteral("-5 to 21"));
        // Equal bounds are no bounds.
        edit->SetMaxValue(-5);
        QCOMPARE(field->text(QAccessible::Description), QString());
    }

    // A text put in from outside is the field's own while it is being edited,
    // and is brought within bounds at once while it is not.
    void aTextSetFromOutsideIsLeftAtOnceUnlessTheFieldIsEdited_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("text");
        QTest::newRow("the field being edited") << true << "25";
        QTest::newRow("focus elsewhere") << false << "21";
    }

    void aTextSetFromOutsideIsLeftAtOnceUnlessTheFieldIsEdited()
    {
        QFETCH(bool, edited);
        QFETCH(QString, text);
        // init leaves the focus in the field, so only the row that is not being edited has to move
        // it away, and this must happen before the text is replaced.
        if (!edited)
            other->setFocus(Qt::TabFocusReason);
        QAccessibleEditableTextInterface *editable
            = QAccessible::queryAccessibleInterface(edit)->editableTextInterface();
        QVERIFY(editable);
        // Replaces the whole text with a number above the maximum. With the focus, "25" stays
        // until the field is left; without it no leaving would follow, so the bounds apply at once
        // and give "21".
        editable->replaceText(0, int(edit->Text().size()), QStringLiteral("25"));
        QCOMPARE(edit->Text(), text);
    }

    void aScreenReaderSetsTheValueWithinBounds_data()
    {
        QTest::addColumn<double>("set");
        QTest::addColumn<QString>("text");
        QTest::newRow("within bounds") << 7.0 << "7";
        QTest::newRow("above the maximum") << 30.0 << "21";
        QTest::newRow("below the minimum") << 0.0 << "1";
        QTest::newRow("rounded to the nearest") << 6.6 << "7";
        // A number too large for an int, an infinity or NaN is ignored and not brought within
        // bounds: the "5" stays, where 30 becomes 21.
        QTest::newRow("far beyond 32 bits") << 1e30 << "5";
        QTest::newRow("not a number") << double(NAN) << "5";
        QTest::newRow("infinite") << double(INFINITY) << "5";
    }

    void aScreenReaderSetsTheValueWithinBounds()
    {
        QFETCH(double, set);
        QFETCH(QString, text);
        // Starting from 5, which is neither bound, tells an ignored value from one that was
        // brought to 1 or 21.
        Type(QStringLiteral("5"));
        QAccessible::queryAccessibleInterface(edit)->valueInterface()->setCurrentValue(set);
        QCOMPARE(edit->Text(), text);
    }
};

VCL_TEST_MAIN(SpinEditTest)
#include "tst_spinedit.moc"
