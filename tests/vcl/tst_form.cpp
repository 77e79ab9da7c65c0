/*
 * Tests the form layer by building a small form from a description and driving it with the mouse,
 * keys, accessibility actions and hand-made events. Describe wraps a list of controls into a form
 * description, TestForm loads it through its tables of fields and methods, and its handlers record
 * who called them or throw on demand. Tests that make something throw set up a MessageBoxWatch
 * first, since a report opens a message box that somebody has to answer. Most tests use the form
 * that init makes; those about faulty or altered descriptions build their own. The test of the
 * main window must stay last, because it closes the application for good.
 */
#include "tests/vcl/message_box_watch.h"
#include "tests/vcl/test_main.h"
#include "vcl/application.h"
#include "vcl/form.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

using vcl::TControlKind;

namespace {

// A small form of the tests' own: a labelled field and two buttons, the
// second of which comes first in tab order.
class TestForm : public vcl::TForm
{
public:
    // Throws vcl::TFormLoadError when the description does not fit the tables below.
    explicit TestForm(const vcl::TFormDescription &description);

    // These four pointers are filled in by Load, by way of testFields. The form's controls are its
    // child widgets, so nothing here deletes them.
    vcl::TLabel *Caption = nullptr;
    vcl::TSpinEdit *Number = nullptr;
    vcl::TButton *Later = nullptr;
    vcl::TButton *First = nullptr;

    // Records the sender and the field's text first and throws afterwards, so a click whose
    // handler fails still counts in senders.
    void Clicked(vcl::TObject *sender)
    {
        senders.push_back(sender);
        numbers.push_back(Number->Text());
        if (!failure.empty())
            throw std::runtime_error(failure);
    }
    // Counts before it may throw, as Clicked does, so a failed creation is counted as well.
    void Created(vcl::TObject *)
    {
        ++creations;
        if (!failure.empty())
            throw std::runtime_error(failure);
    }

    // One entry for each click handled, in order. Tests use its size as their click counter.
    std::vector<vcl::TObject *> senders;
    std::vector<QString> numbers; // the field's text as each handler saw it
    // How often OnCreate has run.
    int creations = 0;
    // While this is not empty, both handlers throw it as their message. Clearing it makes them
    // succeed again.
    std::string failure;
};

// Pairs a control's name in the description with the member to fill. The type of the member fixes
// the kind of control expected, so a label called "Later" is refused.
const vcl::TPublishedField<TestForm> testFields[] = {
    {"Caption", &TestForm::Caption},
    {"Number", &TestForm::Number},
    {"Later", &TestForm::Later},
    {"First", &TestForm::First},
};
// The handler names that OnClick and OnCreate may use. A name not listed here makes the loading
// fail.
const vcl::TPublishedMethod<TestForm> testMethods[] = {
    {"Clicked", &TestForm::Clicked},
    {"Created", &TestForm::Created},
};

TestForm::TestForm(const vcl::TFormDescription &description)
{
    // Loading has to happen in this constructor's body. The members' nullptr initialisers run
    // after the base class is constructed, so pointers filled in any earlier would be wiped again.
    Load<TestForm>(description, testFields, testMethods);
}

// Tests copy this array and alter its entries by position: 0 is Caption, 1 Number, 2 Later and 3
// First. The tab order, First, Later, Number, is the reverse of the order of the last three, so a
// form that merely followed the order of creation would be found out.
const vcl::TControlDescription testControls[] = {
    {.Kind = TControlKind::Label,
        .Name = "Caption",
        .Left = 4,
        .Top = 6,
        .Caption = "Number:",
        .FocusControl = "Number"},
    {.Kind = TControlKind::SpinEdit,
        .Name = "Number",
        .Left = 4,
        .Top = 20,
        .Width = 60,
        .Height = 22,
        .TabOrder = 2,
        .MinValue = 1,
        .MaxValue = 9,
        .Value = 3,
        .MaxLength = 1},
    {.Kind = TControlKind::Button,
        .Name = "Later",
        .Left = 4,
        .Top = 50,
        .Width = 75,
        .Height = 25,
        .Caption = "Later",
        .TabOrder = 1,
        .OnClick = "Clicked"},
    {.Kind = TControlKind::Button,
        .Name = "First",
        .Left = 84,
        .Top = 50,
        .Width = 75,
        .Height = 25,
        .Caption = "First",
        .TabOrder = 0,
        .OnClick = "Clicked"},
};

// Takes a view of the controls, so the caller's array or vector has to outlive the loading of the
// form.
vcl::TFormDescription Describe(std::span<const vcl::TControlDescription> controls)
{
    // A font height of -11 becomes a pixel size of 11, which later tests check.
    return {.Name = "TestForm",
        .Caption = "Test form",
        .Left = 30,
        .Top = 40,
        .ClientWidth = 170,
        .ClientHeight = 90,
        .BorderStyle = vcl::TBorderStyle::Single,
        .Font = {.Name = "MS Sans Serif", .Height = -11},
        .OnCreate = "Created",
        .Controls = controls};
}

// Something that throws from its own event handling, not from a handler
// called through Invoke: only the event loop's catch stands in its way.
class ThrowingObject : public QObject
{
public:
    // Only QEvent::User throws. Other events go to QObject, so that the object can still be
    // created and destroyed normally.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("thrown from an event");
        return QObject::event(event);
    }
};

// An exception as a careless driver may throw it.
class NoReason : public std::exception
{
public:
    // Keeps the pointer as it is, null included. A std::runtime_error could not stand in here, as
    // it must not be built from a null pointer.
    explicit NoReason(const char *what) : what_(what) {}
    const char *what() const noexcept override { return what_; }

private:
    // Not owned: it must point to a literal or be null.
    const char *what_;
};

// Expected for a null message and for an empty one alike.
constexpr char NoReasonText[] = "The action failed, and gave no reason.";

QString AccessibleText(QWidget *widget, QAccessible::Text kind)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(kind) : QStringLiteral("<none>");
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and takes those ending in _data
// as tables for the slot of the same name. init and cleanup surround each row, so every row gets a
// new form.
class FormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestForm> form;

private slots:
    void init()
    {
        form = std::make_unique<TestForm>(Describe(testControls));
        // No key is left held from a test before: the program takes a release
        // that reaches any of its objects as the key going up.
        QObject elsewhere;
        // Both Enter keys are released as well as Space, since each of them counts as a separate
        // key.
        for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            // Sent to an object that is no part of the form, so that the release itself cannot
            // click anything.
            QApplication::sendEvent(&elsewhere, &release);
        }
    }
    void cleanup() { form.reset(); }

    void buildsTheWindowFromItsDescription()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Test form"));
        QCOMPARE(form->pos(), QPoint(30, 40));
        QCOMPARE(form->size(), QSize(170, 90));
        // A single border: the size cannot be dragged.
        QCOMPARE(form->minimumSize(), QSize(170, 90));
        // The minimum and the maximum are both the client size, which is what makes the size
        // fixed.
        QCOMPARE(form->maximumSize(), QSize(170, 90));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        // Nor maximised, though its icons name the maximise button.
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // The window takes the colour of button faces, not the application's usual window colour.
        QCOMPARE(form->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Button));
    }

    void aSizeableFormKeepsItsMaximiseButton()
    {
        auto description = Describe(testControls);
        description.BorderStyle = vcl::TBorderStyle::Sizeable;
        // Builds its own form, because the border style is settled when the description is loaded.
        const TestForm sizeable(description);
        QVERIFY(sizeable.windowFlags() & Qt::WindowMaximizeButtonHint);
        // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit.
        QCOMPARE(sizeable.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void fillsTheFieldsWithTheirControls()
    {
        QVERIFY(form->Caption && form->Number && form->Later && form->First);
        QCOMPARE(form->Later->Caption(), QStringLiteral("Later"));
        QCOMPARE(form->Later->geometry(), QRect(4, 50, 75, 25));
        // The control's rectangle is exactly the Left, Top, Width and Height of its description.
        QCOMPARE(form->Number->geometry(), QRect(4, 20, 60, 22));
        QCOMPARE(form->Number->Text(), QStringLiteral("3"));
        // The object name equals the name in the description, so findChild can also find controls
        // that no field points to.
        QCOMPARE(form->Number->objectName(), QStringLiteral("Number"));
        // Every control takes the form's font.
        QCOMPARE(form->Later->font(), form->font());
        QCOMPARE(form->font().pixelSize(), 11);
    }

    // The face is replaced before Qt is asked for it, and is every widget's
    // from the start, message boxes' included, so Qt's default face is never
    // loaded.
    void substitutesAFaceOfTheSameMetrics()
    {
        QCOMPARE(form->font().family(), QStringLiteral("Liberation Sans"));
        // font() tells which face was asked for and QFontInfo which one was found, so this line
        // fails on a machine where the face is not installed.
        QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QApplication::font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QApplication::font().pixelSize(), 11);
    }

    void aLabelSizesItselfToItsText()
    {
        const QFontMetricsF metrics(form->font());
        // The expected size of a label: the advance of the text and the height of the line, each
        // rounded up to whole pixels.
        const auto size = [&](const QString &text) {
            return QSize(qCeil(metrics.horizontalAdvance(text)), qCeil(metrics.height()));
        };
        QCOMPARE(form->Caption->pos(), QPoint(4, 6));
        QCOMPARE(form->Caption->size(), size(QStringLiteral("Number:")));
        // The label must follow a new caption at once, without being shown or laid out by anyone.
        form->Caption->SetCaption(QStringLiteral("A longer caption"));
        QCOMPARE(form->Caption->size(), size(QStringLiteral("A longer caption")));
        // Empty, it keeps the size of one blank.
        form->Caption->SetCaption(QString());
        QCOMPARE(form->Caption->size(), size(QStringLiteral(" ")));
        QCOMPARE(form->Caption->pos(), QPoint(4, 6));
    }

    // Laid out for a face with a shorter line than this one's, a label keeps
    // its laid-out height and sets its line's bottom there; laid out taller,
    // it is as high as its line, the line at its top.
    void aLabelGrowsNoTallerThanItWasLaidOut()
    {
        // A copy, because testControls is constant and shared by the other tests.
        std::vector<vcl::TControlDescription> controls(
            std::begin(testControls), std::end(testControls));
        const int line = qCeil(QFontMetricsF(form->font()).height());
        const int width
            = qCeil(QFontMetricsF(form->font()).horizontalAdvance(QStringLiteral("Number:")));
        // One height below the line's and one above it. If the line were 13 high, 9 would give a
        // label 9 high with its text at the bottom, and 23 would give one 13 high with its text at
        // the top.
        for (const int laidOut : {line - 4, line + 10}) {
            controls[0].Height = laidOut;
            const TestForm laidOutForm(Describe(controls));
            const vcl::TLabel *label = laidOutForm.Caption;
            QCOMPARE(label->pos(), QPoint(4, 6));
            QCOMPARE(label->size(), QSize(width, std::min(laidOut, line)));
            QCOMPARE(label->alignment(),
                Qt::AlignLeft | (laidOut < line ? Qt::AlignBottom : Qt::AlignTop));
        }
    }

    // By name alone: a "labelled by" relation as well, and Orca says the
    // caption twice, once as the label and once as the name.
    void aLabelNamesItsFieldForScreenReaders()
    {
        // The name is the caption of the label whose FocusControl is "Number".
        QCOMPARE(form->Number->accessibleName(), QStringLiteral("Number:"));
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(form->Number);
        QCOMPARE(field->relations(QAccessible::Label).size(), 0);
    }

    // Each caption of a label that shows a button's result is the button's
    // description, the focused control's that screen readers speak.
    void aResultLabelIsItsButtonsDescription()
    {
        std::vector<vcl::TControlDescription> controls(
            std::begin(testControls), std::end(testControls));
        // TestForm has no field for this label, which is allowed: each field needs a control, but
        // a control needs no field.
        controls.push_back({.Kind = TControlKind::Label,
            .Name = "Result",
            .Left = 84,
            .Top = 76,
            .Describes = "Later"});
        TestForm described(Describe(controls));
        auto *result = described.findChild<vcl::TLabel *>(QStringLiteral("Result"));
        QVERIFY(result);
        // Setting the caption is all that a handler does to pass on a result; the description of
        // the button has to follow by itself.
        result->SetCaption(QStringLiteral("open"));
        QCOMPARE(AccessibleText(described.Later, QAccessible::Description), QStringLiteral("open"));
        // The other button must not pick up a result that is not its own.
        QCOMPARE(AccessibleText(described.First, QAccessible::Description), QString());
        result->SetCaption(QStringLiteral("close"));
        QCOMPARE(
            AccessibleText(described.Later, QAccessible::Description), QStringLiteral("close"));
    }

    // A button's shortcut for screen readers is the key that presses it
    // wherever the focus is, its caption's mnemonic, if it has one: not Space,
    // which presses only the focused button.
    void aButtonsShortcutIsItsMnemonicOrNone_data()
    {
        // "keys" lists every shortcut that the press action reports, so a button without a
        // mnemonic must report an empty list.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("no mnemonic") << "Later" << QStringList{};
        QTest::newRow("a mnemonic") << "&Later" << QStringList{QStringLiteral("Alt+L")};
    }

    void aButtonsShortcutIsItsMnemonicOrNone()
    {
        QFETCH(QString, caption);
        QFETCH(QStringList, keys);
        // The caption is set after loading, so the shortcut has to come from the current caption
        // and not from the one in the description.
        form->Later->SetCaption(caption);
        QAccessibleActionInterface *actions
            = QAccessible::queryAccessibleInterface(form->Later)->actionInterface();
        QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()), keys);
    }

    void focusGoesByTabOrder()
    {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Picks the control with the lowest TabOrder, which is First although it was created last.
        form->SelectFirst();
        QVERIFY(form->First->hasFocus());
        // The key goes to whichever widget has the focus at that moment, so each step starts where
        // the one before it ended. The third Tab goes round to First.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(form->Later->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(form->Number->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(form->First->hasFocus());
    }

    void clicksGoToTheHandlerNamedInTheDescription()
    {
        form->show();
        // A visible window is enough for mouse events. The keyboard tests wait for an active one
        // instead.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(form->Later, Qt::LeftButton);
        QTest::mouseClick(form->First, Qt::LeftButton);
        // Both buttons share one handler, and the sender tells them apart.
        QCOMPARE(form->senders, (std::vector<vcl::TObject *>{form->Later, form->First}));
    }

    void spaceAndEnterClickTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    }

    void spaceAndEnterClickTheFocusedButton()
    {
        QFETCH(int, key);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Later is not the first in tab order, so a click on it must come from the focus and not
        // from some preferred button.
        form->Later->setFocus();
        QTest::keyClick(form->Later, Qt::Key(key));
        QCOMPARE(form->senders, (std::vector<vcl::TObject *>{form->Later}));
        // Qt would have a default button answer Enter too. With neither property set, the click
        // above can only be the focused button's own doing.
        QVERIFY(!form->Later->isDefault() && !form->Later->autoDefault());
    }

    // However the button is pressed, the field is left, and brought within
    // its bounds, before the handler reads it.
    void aPressByAnyMeansLeavesTheFieldFirst_data()
    {
        // "active" tells whether the form is still the active window when the press comes. A
        // screen reader may press a button in a window that is not.
        QTest::addColumn<QString>("means");
        QTest::addColumn<bool>("active");
        QTest::newRow("the mouse") << "mouse" << true;
        QTest::newRow("click()") << "click" << true;
        QTest::newRow("a screen reader's Press") << "press" << true;
        QTest::newRow("a screen reader's Press, the window not active") << "press" << false;
        QTest::newRow("click(), the window not active") << "click" << false;
    }

    void aPressByAnyMeansLeavesTheFieldFirst()
    {
        QFETCH(QString, means);
        QFETCH(bool, active);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Number->setFocus(Qt::TabFocusReason);
        // The field takes one character at most, so it is emptied to make room. The 0 typed next
        // lies below the minimum of 1.
        form->Number->SetText(QString());
        QTest::keyClicks(form->Number, QStringLiteral("0"));
        // A second window that takes the activation away from the form in the rows that need it.
        QWidget elsewhere;
        if (!active) {
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        }
        // Neither typing nor losing the active window has corrected the text yet, so the
        // correction seen later must come from the press.
        QCOMPARE(form->Number->Text(), QStringLiteral("0"));

        if (means == QLatin1String("mouse")) {
            QTest::mouseClick(form->Later, Qt::LeftButton);
        } else if (means == QLatin1String("click")) {
            form->Later->click();
        } else {
            QAccessibleInterface *button = QAccessible::queryAccessibleInterface(form->Later);
            QVERIFY(button && button->actionInterface());
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        // Waits, because a screen reader's Press need not have clicked by the time doAction
        // returns. The recorded text is what the handler saw: 1, not the 0 that was typed.
        QTRY_COMPARE(form->numbers, std::vector<QString>{QStringLiteral("1")});
        QCOMPARE(form->senders, (std::vector<vcl::TObject *>{form->Later}));
        // Asks the form for its focus widget, because in an inactive window no widget has the
        // keyboard focus and hasFocus would be false.
        QCOMPARE(form->focusWidget(), form->Later);
    }

    void theFormIsAWindowToScreenReaders()
    {
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.get());
        QVERIFY(window);
        // A screen reader announces a control by its role, so the form must report itself as a
        // window.
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Test form"));
    }

    // Each row spoils the good description in one way and names the message
    // of the check that must refuse it, so that no earlier check can refuse
    // the row in its place.
    void aFaultyDescriptionIsRefused_data()
    {
        // "fault" selects the case in the switch of the test below, so the two must be changed
        // together.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("a handler the form lacks")
            << 0 << "the form has no handler called NoSuchHandler";
        QTest::newRow("a field of another kind")
            << 1 << "the field Later is of another kind than its control";
        QTest::newRow("a field with no control") << 2 << "no control is called \"First\"";
        QTest::newRow("two controls of one name") << 3 << "two controls are called \"Later\"";
        QTest::newRow("OnClick on a label") << 4 << "only a button has OnClick, not \"Caption\"";
        QTest::newRow("a label for no control") << 5 << "\"Caption\" names no control to label";
        QTest::newRow("a result of no button")
            << 6 << "\"Caption\" names no button whose result it shows";
    }

    void aFaultyDescriptionIsRefused()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        // Each row spoils its own copy, which leaves the good controls intact for the rows after
        // it.
        std::vector<vcl::TControlDescription> controls(
            std::begin(testControls), std::end(testControls));
        switch (fault) {
        case 0:
            controls[2].OnClick = "NoSuchHandler";
            break;
        case 1:
            // A label, which has no OnClick, where the form has a button field.
            controls[2].Kind = TControlKind::Label;
            // Cleared because OnClick on a label is a fault of its own, the one that case 4 tests,
            // and would blur which check refused the row.
            controls[2].OnClick = {};
            break;
        case 2:
            // Removes the last control, First, and so leaves the field of that name without one.
            controls.pop_back();
            break;
        case 3:
            // This also leaves the field First without a control. The message expected is the one
            // about the double name, so that check has to come before the fields are matched.
            controls[3].Name = "Later";
            break;
        case 4:
            controls[0].OnClick = "Clicked";
            break;
        case 5:
            controls[0].FocusControl = "Nowhere";
            break;
        case 6:
            // The control exists but is a spin edit, so the check must look at its kind and not
            // only for its name.
            controls[0].Describes = "Number";
            break;
        }
        try {
            TestForm refused(Describe(controls));
            // Reached only if the constructor did not throw.
            QFAIL("the description was loaded");
        } catch (const vcl::TFormLoadError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    void anExceptionFromAHandlerIsReported_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // Only a final full stop counts as an end: "Gone!" becomes "Gone!.", while "The device is
        // gone." stays as it is.
        QTest::newRow("a final stop is added") << "The device is gone"
                                               << "The device is gone.";
        QTest::newRow("one stop is enough") << "The device is gone."
                                            << "The device is gone.";
        QTest::newRow("other ends get a stop too") << "Gone!"
                                                   << "Gone!.";
    }

    void anExceptionFromAHandlerIsReported()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // Makes the handler throw with this row's message.
        form->failure = message.toStdString();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Must be in place before the click, which does not return until the report's box has been
        // answered.
        MessageBoxWatch watch;
        QTest::mouseClick(form->Later, Qt::LeftButton);
        QCOMPARE(watch.seen.size(), 1u);
        // The box carries the application's title, not the caption of the form.
        QCOMPARE(watch.seen[0].title, vcl::Application()->Title());
        QCOMPARE(watch.seen[0].text, shown);
        QCOMPARE(watch.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(watch.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The window stays, and goes on handling clicks.
        QVERIFY(form->isVisible());
        form->failure.clear();
        QTest::mouseClick(form->Later, Qt::LeftButton);
        // The click that failed was recorded before it threw, so the second click makes two.
        QCOMPARE(form->senders.size(), 2u);
    }

    // A driver's message, a file name, a setting: text from outside, which
    // looks like markup now and then, and is never read as such. (Read as
    // markup, the named pipe would hang the box for ever.)
    void aBoxShowsItsTextAsGiven_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("bold") << "port = <b>502</b> is not valid";
        QTest::newRow("an entity") << "&lt;5&gt;";
        QTest::newRow("a link") << "<a href=\"file:///etc/passwd\">details</a>";
        QTest::newRow("an image") << "<img src=/dev/zero>";
        // FIFO is a placeholder. The test replaces it with the path of a pipe that it makes for
        // each row.
        QTest::newRow("an image that is a named pipe") << "<img src=FIFO>";
    }

    void aBoxShowsItsTextAsGiven()
    {
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString fifo = folder.filePath(QStringLiteral("fifo"));
        // Opening a pipe that nobody writes to blocks, so any attempt to load the image would show
        // as a test that never ends.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        message.replace(QLatin1String("FIFO"), fifo);
        MessageBoxWatch watch;
        const std::string thrown = message.toStdString();
        // Invoke calls a handler as a control would and reports what it throws, so no form or
        // click is needed here.
        vcl::Invoke([&](vcl::TObject *) { throw std::runtime_error(thrown); }, nullptr);
        QCOMPARE(watch.seen.size(), 1u);
        // The text differs from the message by the added full stop alone, so no tag has been taken
        // away or turned into formatting.
        QCOMPARE(watch.seen[0].text, message + u'.');
        QCOMPARE(watch.seen[0].format, Qt::PlainText);
    }

    // On the smallest screen too, the box fits, OK within reach; what does not
    // fit in it is in its details.
    void aLongTextIsCutToFitTheScreen_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("wholeInDetails");
        // "wholeInDetails" tells whether the details must hold the full message or may be cut as
        // well.
        QTest::newRow("ten thousand characters") << QStringLiteral("word ").repeated(2000) << true;
        QTest::newRow("one word of ten thousand") << QStringLiteral("x").repeated(10000) << true;
        // These are only 200 characters, fewer than the 400 a box may show, but 100 lines. The
        // length alone therefore cannot decide where to cut.
        QTest::newRow("many short lines") << QStringLiteral("a\n").repeated(100) << true;
        // A million characters, too many even for the details, which are then cut too.
        QTest::newRow("a megabyte") << QStringLiteral("word ").repeated(200000) << false;
    }

    void aLongTextIsCutToFitTheScreen()
    {
        QFETCH(QString, message);
        QFETCH(bool, wholeInDetails);
        MessageBoxWatch watch;
        const std::string thrown = message.toStdString();
        vcl::Invoke([&](vcl::TObject *) { throw std::runtime_error(thrown); }, nullptr);
        QCOMPARE(watch.seen.size(), 1u);
        const MessageBoxWatch::Seen &box = watch.seen[0];
        // The box is measured with its frame against the part of the screen left for windows, so
        // its title bar and its button are both on view.
        QVERIFY2(box.screen.contains(box.frame), qPrintable(QStringLiteral("the box is %1 by %2")
                                                                .arg(box.frame.width())
                                                                .arg(box.frame.height())));
        // At most 400 characters of the message and the one for the ellipsis.
        QVERIFY(box.text.size() <= 401);
        QVERIFY(box.text.endsWith(QStringLiteral("…")));
        // Without its ellipsis the text must be an unaltered beginning of the message, so nothing
        // may be reworded or left out in the middle.
        QVERIFY(message.startsWith(box.text.chopped(1)));
        const QString whole = message + u'.';
        // Whole details end in the added full stop. Cut ones lose their last character here, must
        // then be a beginning of the message, and still have to run to more than 60000 characters.
        if (wholeInDetails)
            QCOMPARE(box.details, whole);
        else
            QVERIFY(whole.startsWith(box.details.chopped(1)) && box.details.size() > 60000);
    }

    void aShortTextIsShownWhole()
    {
        MessageBoxWatch watch;
        vcl::Invoke(
            [](vcl::TObject *) { throw std::runtime_error("The device is gone"); }, nullptr);
        QCOMPARE(watch.seen.size(), 1u);
        // Details would give the box a further button, so a text that fits has none.
        QCOMPARE(watch.seen[0].details, QString());
    }

    // A user who reports an error copies its text.
    void theBoxsTextCanBeCopied()
    {
        MessageBoxWatch watch;
        QString copied;
        Qt::TextInteractionFlags selectable;
        // Runs while the box is still up, the only time its text can be copied. It fills the two
        // variables above by reference, so they must outlive the watch's use of them.
        watch.whileShown = [&](QMessageBox *box) {
            selectable = box->textInteractionFlags();
            // Emptied first, so that text left on the clipboard earlier cannot pass for the copy.
            QGuiApplication::clipboard()->clear();
            // Sends the platform's own key combination for Copy to the box itself, with nothing
            // selected beforehand.
            QTest::keySequence(box, QKeySequence::Copy);
            copied = QGuiApplication::clipboard()->text();
        };
        vcl::Invoke(
            [](vcl::TObject *) { throw std::runtime_error("no answer within 300 ms"); }, nullptr);
        QCOMPARE(copied, QStringLiteral("no answer within 300 ms."));
        QVERIFY(selectable & Qt::TextSelectableByMouse);
    }

    void anExceptionWithoutAMessageIsNamedSo_data()
    {
        // what() may return null as well as an empty text, and building a string from a null
        // pointer must not be tried.
        QTest::addColumn<bool>("null");
        QTest::newRow("a null message") << true;
        QTest::newRow("an empty message") << false;
    }

    void anExceptionWithoutAMessageIsNamedSo()
    {
        QFETCH(bool, null);
        MessageBoxWatch watch;
        // The type has to be NoReason, as it hands the null pointer on to what() unchanged.
        vcl::Invoke([&](vcl::TObject *) { throw NoReason(null ? nullptr : ""); }, nullptr);
        QCOMPARE(watch.seen.size(), 1u);
        QCOMPARE(watch.seen[0].text, QLatin1String(NoReasonText));
    }

    // While a box is up, nothing reaches the window behind it: not a screen
    // reader's Press, nor its setting or stepping of a field.
    void nothingReachesTheFormPastABox()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Makes the click on Later fail, which is what brings up the box.
        form->failure = "gone";
        MessageBoxWatch watch;
        // Everything in here happens while the box is open. The calls go straight to the
        // accessible interfaces and so pass by the window system, which would hold back mouse and
        // keys.
        watch.whileShown = [&](QMessageBox *) {
            QAccessibleInterface *later = QAccessible::queryAccessibleInterface(form->Later);
            QAccessibleInterface *first = QAccessible::queryAccessibleInterface(form->First);
            QAccessibleInterface *number = QAccessible::queryAccessibleInterface(form->Number);
            later->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            number->valueInterface()->setCurrentValue(7);
            number->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
            number->editableTextInterface()->replaceText(0, 1, QStringLiteral("8"));
            // The program's own way to press a button is held back as well, not only a screen
            // reader's.
            form->First->Press();
            // Presses may be queued, so the queue is run while the box is still up.
            QCoreApplication::processEvents();
        };
        QTest::mouseClick(form->Later, Qt::LeftButton);
        // Time for anything that was merely put off until the box closed, which must not arrive
        // either.
        QTest::qWait(50);
        QCOMPARE(watch.seen.size(), 1u);
        // Only the click that brought up the box got through, and the field keeps its first value,
        // 3, in spite of the 7, the step and the 8.
        QCOMPARE(form->senders, (std::vector<vcl::TObject *>{form->Later}));
        QCOMPARE(form->Number->Text(), QStringLiteral("3"));
    }

    // Each Press of a screen reader is one click, however close together.
    void eachPressIsOneClick()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QAccessibleInterface *later = QAccessible::queryAccessibleInterface(form->Later);
        later->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Comes before any event is processed, so two requests wait together and must not be
        // merged into one.
        later->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(form->senders.size(), 2u);
        // QTRY_COMPARE stops as soon as there are two clicks. The wait gives a third one, which
        // would be wrong, time to show up.
        QTest::qWait(150);
        QCOMPARE(form->senders.size(), 2u);
    }

    // Each press of Space or Enter is one click, however close together the
    // presses come; a held key's repeats click nothing. A row is the input,
    // step by step: "+" a press, "-" a release, "*" marked by the platform as a
    // repeat, "@" its time (else 100 ms after the step before), ">box" sent to
    // another window than the button's, and after ":" the clicks made so far.
    void eachDistinctPressIsOneClick_data()
    {
        QTest::addColumn<QString>("input");
        // Space clicks when it is released and Return when it is pressed. So the count is 0 after
        // Space goes down, 1 at Return's press, still 1 at its release, and 2 when Space comes up.
        QTest::newRow("Space held, Return pressed and released, Space released")
            << "+Space:0 +Return:1 -Return:1 -Space:2";
        QTest::newRow("Return held, Space pressed and released")
            << "+Return:1 +Space:1 -Space:2 -Return:2";
        QTest::newRow("the mouse held, Return pressed and released, the mouse released")
            << "+Mouse:0 +Return:1 -Return:1 -Mouse:2";
        // All three presses bear time 5, so the time alone cannot tell a new press from a repeat.
        // The release between them does.
        QTest::newRow("Return three times within one millisecond")
            << "+Return@5:1 -Return@5:1 +Return@5:2 -Return@5:2 +Return@5:3 -Return@6:3";
        QTest::newRow("Enter on the keypad three times within one millisecond")
            << "+Enter@5:1 -Enter@5:1 +Enter@5:2 -Enter@5:2 +Enter@5:3 -Enter@6:3";
        QTest::newRow("Space three times within one millisecond")
            << "+Space@5:0 -Space@5:1 +Space@5:1 -Space@5:2 +Space@5:2 -Space@6:3";
        // The platform sends a release and a press for each repeat, both marked. They leave the
        // count at 1, and only the press at 900, after the unmarked release at 800, makes it 2.
        QTest::newRow("Return held, its repeats marked")
            << "+Return@100:1 -*Return@700:1 +*Return@700:1 -*Return@740:1 +*Return@740:1 "
               "-Return@800:1 +Return@900:2";
        QTest::newRow("Space held, its repeats marked")
            << "+Space@100:0 -*Space@700:0 +*Space@700:0 -*Space@740:0 +*Space@740:0 "
               "-Space@800:1";
        // Here the repeats carry no mark, and a press counts as one only because no release came
        // before it.
        QTest::newRow("Return held, repeated by presses alone")
            << "+Return:1 +Return:1 +Return:1 -Return:1 +Return:2";
        QTest::newRow("Enter on the keypad held, repeated by presses alone")
            << "+Enter:1 +Enter:1 +Enter:1 -Enter:1";
        QTest::newRow("Space held, repeated by presses alone") << "+Space:0 +Space:0 -Space:1";
        // The presses sent to the box keep the key held, so the next press on the button is still
        // the same one and clicks nothing.
        QTest::newRow("Return held while a box came and went")
            << "+Return:1 +Return>box:1 +Return>box:1 +Return:1 -Return:1 +Return:2";
        // The release reaches only the box, yet it must count as the key going up, or the next
        // press would be taken for a repeat.
        QTest::newRow("Return released in a box, then pressed again")
            << "+Return:1 -Return>box:1 +Return:2 -Return:2";
    }

    void eachDistinctPressIsOneClick()
    {
        QFETCH(QString, input);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Later->setFocus();
        // Never shown; it serves only as another widget for events to be sent to.
        QWidget box;
        const QHash<QString, int> keys = {{QStringLiteral("Space"), Qt::Key_Space},
            {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Enter"), Qt::Key_Enter}};
        // The groups are, in order: press or release, the repeat mark, the key, the time, the
        // other window, and the number of clicks expected.
        const QRegularExpression pattern(
            QStringLiteral("([+-])(\\*?)(Space|Return|Enter|Mouse)(?:@(\\d+))?(>box)?:(\\d+)"));
        quint64 time = 0;
        for (const QString &step : input.split(QLatin1Char(' '))) {
            const QRegularExpressionMatch part = pattern.match(step);
            QVERIFY2(part.hasMatch(), qPrintable(step));
            const bool press = part.captured(1) == QLatin1String("+");
            const QString name = part.captured(3);
            // "+Return@5" sets the clock to 5, while a step without a time adds 100 to the one
            // before, so a plain "+Space" that opens a row comes at 100.
            time = part.captured(4).isEmpty() ? time + 100 : part.captured(4).toULongLong();
            if (name == QLatin1String("Mouse")) {
                // Mouse steps go through Qt Test and take neither the row's time nor its repeat
                // mark.
                if (press)
                    QTest::mousePress(form->Later, Qt::LeftButton);
                else
                    QTest::mouseRelease(form->Later, Qt::LeftButton);
            } else {
                const int key = keys.value(name);
                // Built by hand because the repeat mark, the time and the receiver are all chosen
                // by the row, which QTest::keyClick does not allow.
                QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key,
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier,
                    key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"),
                    !part.captured(2).isEmpty());
                // Set separately, as the constructor has no argument for the time.
                event.setTimestamp(time);
                // Delivered at once, so the count can be checked straight after the step.
                QApplication::sendEvent(part.captured(5).isEmpty() ? form->Later : &box, &event);
            }
            // Checked after each step and not just at the end, so a click too many cannot make up
            // for one too few.
            QVERIFY2(form->senders.size() == part.captured(6).toUInt(),
                qPrintable(
                    QStringLiteral("%1 clicks after %2").arg(form->senders.size()).arg(step)));
        }
        // However the keys and the mouse were mixed, the button must not be left looking pressed.
        QVERIFY(!form->Later->isDown());
    }

    void theTitleIsTheProgramsName()
    {
        // Depends on the name of the test program, so renaming the executable breaks this line.
        QCOMPARE(vcl::Application()->Title(), QStringLiteral("tst_form"));
    }

    void anExceptionOfAnUnknownKindIsReported()
    {
        MessageBoxWatch watch;
        // An int is not a std::exception and has no message to show, so a fixed sentence stands in
        // for one.
        vcl::Invoke([](vcl::TObject *) { throw 42; }, nullptr);
        QCOMPARE(watch.seen.size(), 1u);
        QCOMPARE(watch.seen[0].text, QStringLiteral("An exception of an unknown kind was raised."));
    }

    void aSecondExceptionDuringAReportIsNotStackedOnIt()
    {
        MessageBoxWatch watch;
        // Runs inside the first report's own event loop, before it is answered.
        QTimer::singleShot(0, [] {
            vcl::Invoke([](vcl::TObject *) { throw std::runtime_error("second"); }, nullptr);
        });
        // Does not return until its box has been answered. The timer above falls due inside it, so
        // the second exception is thrown with this box still open.
        vcl::Invoke([](vcl::TObject *) { throw std::runtime_error("first"); }, nullptr);
        // The second exception gets no box of its own, neither on top of the first nor after it.
        QCOMPARE(watch.seen.size(), 1u);
        QCOMPARE(watch.seen[0].text, QStringLiteral("first."));
    }

    void anExceptionFromAnyEventIsCaughtByTheLoop()
    {
        ThrowingObject object;
        MessageBoxWatch watch;
        QEvent event(QEvent::User);
        // sendEvent passes through the application object's notify, the same way that events from
        // the loop take, so its catch is tested without running a loop.
        QCoreApplication::sendEvent(&object, &event);
        QCOMPARE(watch.seen.size(), 1u);
        QCOMPARE(watch.seen[0].text, QStringLiteral("thrown from an event."));
    }

    // Last: the application keeps the form it creates as its main window.
    void theMainWindowRunsFromCreationToClose()
    {
        // Set by CreateForm further down. The timer's function reads it by reference and runs only
        // once Run has started the loop, when the pointer is valid.
        TestForm *created = nullptr;
        auto description = Describe(testControls);
        MessageBoxWatch watch;
        bool shownWithFocus = false;
        QTimer::singleShot(0, [&] {
            // Nobody sets the focus in this test, so Run itself must show the window and select
            // its first control.
            shownWithFocus = QTest::qWaitForWindowActive(created) && created->First->hasFocus();
            // The close and a click, as one flush of the window system brings
            // them: the click, already queued, reaches nothing.
            const QPointF middle = QRectF(created->First->rect()).center();
            // Posted events of one priority arrive in the order they were posted, so the window
            // has closed before the mouse and the key events reach the button. Qt deletes posted
            // events itself, which is why they are made with new.
            QCoreApplication::postEvent(created, new QCloseEvent);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(created->First,
                    new QMouseEvent(type, middle, created->First->mapToGlobal(middle),
                        Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier));
            }
            // Space clicks on its release, so both halves are posted to make a full key press.
            QCoreApplication::postEvent(
                created->First, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier,
                                    QStringLiteral(" ")));
            QCoreApplication::postEvent(
                created->First, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier,
                                    QStringLiteral(" ")));
        });
        // Creates the form, stores it in created and runs its OnCreate, which is why creations is
        // already 1 before Run.
        vcl::Application()->CreateForm(created, description);
        QCOMPARE(vcl::Application()->MainForm(), created);
        QCOMPARE(created->creations, 1);
        // Returns when the main window has closed, with 0 for a normal end.
        QCOMPARE(vcl::Application()->Run(), 0);
        // Delivers whatever was still queued when the loop ended, so a late click would be caught
        // by the last check.
        QCoreApplication::processEvents();
        QVERIFY(shownWithFocus);
        QVERIFY(watch.seen.empty());
        QVERIFY(vcl::Application()->Closing());
        // Nor does any other way of pressing a button, once closed.
        created->First->Press();
        created->First->click();
        // Not one of the posted mouse click, the Space, Press or click() has reached the handler.
        QCOMPARE(created->senders, std::vector<vcl::TObject *>{});
    }
};

// Makes the application object before the test object, so the forms find the platform's font and
// error reports ready.
VCL_TEST_MAIN(FormTest)
#include "tst_form.moc"
