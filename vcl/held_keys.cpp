#include "vcl/held_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QSet>

namespace vcl {

namespace {

class THeldKeys : public QObject
{
public:
    explicit THeldKeys(QCoreApplication *application)
        : QObject(application), marksAreGuesses_(RepeatByPressesAlone())
    {
        application->installEventFilter(this);
    }

    bool TakePress(const QKeyEvent &press)
    {
        const bool repeat
            = held_.contains(press.key()) || (press.isAutoRepeat() && !marksAreGuesses_);
        held_.insert(press.key());
        return repeat;
    }

    bool IsKeyUp(const QKeyEvent &release) const
    {
        return !release.isAutoRepeat() || marksAreGuesses_;
    }

    bool IsHeld(int key) const { return held_.contains(key); }

    void NoteRelease(const QKeyEvent &release)
    {
        if (IsKeyUp(release))
            held_.remove(release.key());
    }

protected:
    // A release ends its key's press whichever window it reaches: a box that
    // came up while the key was held takes it, not the control it was held on.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease)
            NoteRelease(static_cast<const QKeyEvent &>(*event));
        return false;
    }

private:
    const bool marksAreGuesses_;
    QSet<int> held_;
};

// Goes with its application object.
QPointer<THeldKeys> tracker;

THeldKeys &Tracker()
{
    if (!tracker)
        tracker = new THeldKeys(QCoreApplication::instance());
    return *tracker;
}

} // namespace

void TrackHeldKeys()
{
    Tracker();
}

bool TakePress(const QKeyEvent &press)
{
    return Tracker().TakePress(press);
}

bool IsKeyUp(const QKeyEvent &release)
{
    return Tracker().IsKeyUp(release);
}

bool IsHeld(int key)
{
    return Tracker().IsHeld(key);
}

void NoteRelease(const QKeyEvent &release)
{
    Tracker().NoteRelease(release);
}

} // namespace vcl
