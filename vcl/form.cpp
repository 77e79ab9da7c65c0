#include "vcl/form.h"

#include "vcl/application.h"

#include "vcl/fonts.h"
#include "vcl/text.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>

namespace vcl {

namespace {

std::string Quoted(std::string_view name)
{
    return '"' + std::string(name) + '"';
}

QColor SystemColor(TSystemColor color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case TSystemColor::BtnFace:
        return palette.color(QPalette::Button);
    case TSystemColor::Window:
        return palette.color(QPalette::Base);
    }
    return palette.color(QPalette::Window);
}

// A window of a fixed size has nothing to maximise to: it offers no
// maximise, whatever its icons say, by no path (on Windows a double-click on
// its title bar would otherwise move it to the screen's corner).
Qt::WindowFlags WindowFlags(unsigned borderIcons, TBorderStyle borderStyle)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (borderIcons & biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (borderIcons & biMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if ((borderIcons & biMaximize) && borderStyle != TBorderStyle::Single)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// To a screen reader a form is a window, not a pane of one, which is what Qt
// makes of a plain top-level widget; the main one is busy while the program
// waits for a driver's call.
class TFormAccessibility : public QAccessibleWidget
{
public:
    explicit TFormAccessibility(TForm *form) : QAccessibleWidget(form, QAccessible::Window) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const TApplication *application = Application();
        state.busy = application && application->Busy() && object() == application->MainForm();
        return state;
    }
};

QAccessibleInterface *FormAccessibility(const QString &, QObject *object)
{
    auto *form = dynamic_cast<TForm *>(object);
    return form ? new TFormAccessibility(form) : nullptr;
}

} // namespace

TForm::TForm() : QWidget(nullptr)
{
    QAccessible::installFactory(FormAccessibility);
}

TForm::~TForm() = default;

void TForm::DoCreate()
{
    Invoke(OnCreate, this);
}

void TForm::SelectFirst()
{
    const auto first = std::find_if(tabOrder_.begin(), tabOrder_.end(), [](QWidget *control) {
        return control->isEnabled() && control->focusPolicy() & Qt::TabFocus;
    });
    if (first != tabOrder_.end())
        (*first)->setFocus(Qt::TabFocusReason);
}

void TForm::LoadDescription(const TFormDescription &description,
    std::span<const std::string_view> fieldNames, const TFieldSetter &setField,
    const TMethodFinder &findMethod)
{
    setObjectName(FromUtf8(description.Name));
    ApplyWindowSettings(description);
    for (const TControlDescription &control : description.Controls) {
        if (Find(control.Name))
            throw TFormLoadError("two controls are called " + Quoted(control.Name));
        components_.emplace_back(control.Name, CreateControl(control, findMethod));
    }
    Link(description);

    for (const std::string_view name : fieldNames) {
        TObject *component = Find(name);
        if (!component)
            throw TFormLoadError("no control is called " + Quoted(name));
        setField(name, component);
    }
    if (!description.OnCreate.empty())
        OnCreate = findMethod(description.OnCreate);
}

void TForm::ApplyWindowSettings(const TFormDescription &description)
{
    setWindowFlags(WindowFlags(description.BorderIcons, description.BorderStyle));
    setWindowTitle(FromUtf8(description.Caption));
    // The outer top-left corner goes where it was laid out; the size is the
    // client area's.
    move(description.Left, description.Top);
    if (description.BorderStyle == TBorderStyle::Single)
        setFixedSize(description.ClientWidth, description.ClientHeight);
    else
        resize(description.ClientWidth, description.ClientHeight);
    MoveIntoScreen();

    QPalette colours = palette();
    colours.setColor(QPalette::Window, SystemColor(description.Color));
    setPalette(colours);
    setAutoFillBackground(true);

    setFont(PlatformFont(description.Font.Name, description.Font.Height));
}

// Where the window was laid out, unless that is not within the screen's room
// for windows (a screen smaller than the one it was laid out on): it is then
// moved into it, as little as it takes. A window larger than the room keeps
// its top-left corner, with its title and first controls, in it.
void TForm::MoveIntoScreen()
{
    const QScreen *screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // The frame, once the window system has given one.
    const QSize outer = frameGeometry().size();
    move(std::clamp(x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
        std::clamp(y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
}

TObject *TForm::CreateControl(const TControlDescription &control, const TMethodFinder &findMethod)
{
    QWidget *widget = nullptr;
    TObject *component = nullptr;
    switch (control.Kind) {
    case TControlKind::Button: {
        auto *button = new TButton(this);
        button->SetCaption(FromUtf8(control.Caption));
        if (!control.OnClick.empty())
            button->OnClick = findMethod(control.OnClick);
        widget = button;
        component = button;
        break;
    }
    case TControlKind::Label: {
        auto *label = new TLabel(this);
        label->move(control.Left, control.Top);
        label->SetLaidOutHeight(control.Height);
        label->SetCaption(FromUtf8(control.Caption));
        widget = label;
        component = label;
        break;
    }
    case TControlKind::SpinEdit: {
        auto *edit = new TSpinEdit(this);
        edit->SetMinValue(control.MinValue);
        edit->SetMaxValue(control.MaxValue);
        edit->SetMaxLength(control.MaxLength);
        edit->SetValue(control.Value);
        widget = edit;
        component = edit;
        break;
    }
    }
    if (control.Kind != TControlKind::Button && !control.OnClick.empty())
        throw TFormLoadError("only a button has OnClick, not " + Quoted(control.Name));
    widget->setObjectName(FromUtf8(control.Name));
    // A label sizes itself to its text, within its laid-out height; the
    // others take the laid-out size.
    if (control.Kind != TControlKind::Label)
        widget->setGeometry(control.Left, control.Top, control.Width, control.Height);
    return component;
}

// Settings that name other controls, applied once every control exists.
void TForm::Link(const TFormDescription &description)
{
    std::vector<const TControlDescription *> tabbed;
    for (const TControlDescription &control : description.Controls) {
        if (control.TabOrder != NoTabStop)
            tabbed.push_back(&control);
        if (!control.FocusControl.empty())
            LinkCaption(control);
        if (!control.Describes.empty())
            LinkResult(control);
    }

    std::stable_sort(
        tabbed.begin(), tabbed.end(), [](auto *a, auto *b) { return a->TabOrder < b->TabOrder; });
    tabOrder_.clear();
    for (const TControlDescription *control : tabbed) {
        auto *widget = dynamic_cast<QWidget *>(Find(control->Name));
        if (!tabOrder_.empty())
            setTabOrder(tabOrder_.back(), widget);
        tabOrder_.push_back(widget);
    }
    for (const TControlDescription &control : description.Controls) {
        if (control.TabOrder == NoTabStop && control.Kind != TControlKind::Label)
            dynamic_cast<QWidget *>(Find(control.Name))->setFocusPolicy(Qt::ClickFocus);
    }
}

// The label names its control for screen readers, and only names it: Qt's
// buddy would also tie the two by a "labelled by" relation, and Orca then says
// the caption twice, as the control's label and as its name ("Sorties: spin
// button Sorties: 7").
void TForm::LinkCaption(const TControlDescription &control)
{
    auto *label = dynamic_cast<TLabel *>(Find(control.Name));
    auto *target = dynamic_cast<QWidget *>(Find(control.FocusControl));
    if (!label || !target)
        throw TFormLoadError(Quoted(control.Name) + " names no control to label");
    target->setAccessibleName(label->Caption());
}

void TForm::LinkResult(const TControlDescription &control)
{
    auto *label = dynamic_cast<TLabel *>(Find(control.Name));
    auto *button = dynamic_cast<TButton *>(Find(control.Describes));
    if (!label || !button)
        throw TFormLoadError(Quoted(control.Name) + " names no button whose result it shows");
    label->SetDescribed(button);
}

TObject *TForm::Find(std::string_view name) const
{
    for (const auto &[componentName, component] : components_) {
        if (componentName == name)
            return component;
    }
    return nullptr;
}

} // namespace vcl
