#pragma once

#include <functional>

namespace vcl {

// The root of every component: what an event handler is told sent the event.
class TObject
{
public:
    virtual ~TObject() = default;
};

// An event handler: a form's method, bound to the event by the form's description.
using TNotifyEvent = std::function<void(TObject *Sender)>;

// Calls a handler as the message loop does: an exception that escapes it is
// reported by the application object, and the program goes on.
void Invoke(const TNotifyEvent &handler, TObject *sender);

} // namespace vcl
