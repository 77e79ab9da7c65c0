#include "vcl/button.h"

#include "vcl/application.h"
#include "vcl/held_keys.h"
#include "vcl/screen_reader.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QStringList>

namespace vcl {

namespace {

// A button as a screen reader sees it. Its Press is one click, as a press of
// Space is, made once the reader's request has been answered; Qt's own
// animates the click and folds a second Press within its animation into it.
class TButtonAccessibility : public QAccessibleWidget
{
public:
    explicit TButtonAccessibility(TButton *button)
        : QAccessibleWidget(button, QAccessible::Button), button_(button)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && button_->accessibleName().isEmpty())
            return button_->Caption();
        if (kind == QAccessible::Description && !button_->Description().isEmpty())
            return button_->Description();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!button_->isEnabled() || InputBlocked(button_))
            return;
        if (action == pressAction()) {
            QMetaObject::invokeMethod(button_, &TButton::Press, Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // The key that presses the button from anywhere in its window, which is
    // its caption's mnemonic ("&Open": Alt+O), or none: Space presses only the
    // focused button, no shortcut for a screen reader to announce.
    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action != pressAction())
            return QAccessibleWidget::keyBindingsForAction(action);
        const QKeySequence key = button_->shortcut();
        if (key.isEmpty())
            return {};
        return {key.toString(QKeySequence::NativeText)};
    }

private:
    TButton *button_;
};

QAccessibleInterface *ButtonAccessibility(const QString &, QObject *object)
{
    auto *button = dynamic_cast<TButton *>(object);
    return button ? new TButtonAccessibility(button) : nullptr;
}

} // namespace

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    // Installed once; Qt keeps no factory twice.
    QAccessible::installFactory(ButtonAccessibility);
    TrackHeldKeys();
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::pressed, this, &TButton::TakeFocus);
    connect(this, &QPushButton::clicked, this, [this] { Invoke(OnClick, this); });
}

void TButton::Press()
{
    if (isEnabled() && !InputBlocked(this))
        click();
}

void TButton::SetDescription(const QString &description)
{
    description_ = description;
    TellDescriptionChanged(this);
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // Qt's push buttons outside dialogs ignore Enter; the platform's click,
    // one for each press, as Space gives: a held key's repeats click nothing.
    // Nor does a key that reaches the button while it does not have the focus:
    // with no window active, X sends keys to the window under the pointer,
    // and Qt hands them to its focus widget. (A Return left held down that
    // way, by a tool that sent its release to a box already gone, would
    // otherwise click on at the server's repeat rate.)
    if (IsEnter(*event)) {
        if (!TakePress(*event) && hasFocus())
            ClickByEnter();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        QtSpace(event, TakePress(*event));
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        QtSpace(event, !IsKeyUp(*event));
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

bool TButton::IsEnter(const QKeyEvent &key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Space as Qt's buttons take it, down on its press and a click on its
// release, with this button's word on which of its events are repeats.
void TButton::QtSpace(QKeyEvent *event, bool repeat)
{
    QKeyEvent marked(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
        event->nativeVirtualKey(), event->nativeModifiers(), event->text(), repeat, event->count(),
        event->device());
    marked.setTimestamp(event->timestamp());
    if (event->type() == QEvent::KeyPress)
        QPushButton::keyPressEvent(&marked);
    else
        QPushButton::keyReleaseEvent(&marked);
    event->setAccepted(marked.isAccepted());
}

// Enter clicks at once. A press of Space or of the mouse held meanwhile is
// left as it was: the button is down again, and that press clicks on its
// release, unless the click took the focus or the button away.
void TButton::ClickByEnter()
{
    const bool held = isDown();
    const QPointer<TButton> alive(this);
    click();
    if (alive && held && isEnabled() && hasFocus() && !InputBlocked(this)
        && (IsHeld(Qt::Key_Space) || (QGuiApplication::mouseButtons() & Qt::LeftButton)))
        setDown(true);
}

// A mouse press has already given the button the focus; a press by any other
// means (click(), a screen reader's action) gives it here.
void TButton::TakeFocus()
{
    QWidget *left = window()->focusWidget();
    if (left == this || !(focusPolicy() & Qt::ClickFocus))
        return;
    const bool active = isActiveWindow();
    setFocus(Qt::MouseFocusReason);
    // In a window that is not active Qt moves the focus without telling the
    // control it leaves, so it is told here.
    if (left && !active) {
        QFocusEvent leaving(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(left, &leaving);
    }
}

} // namespace vcl
