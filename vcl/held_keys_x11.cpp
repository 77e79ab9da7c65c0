#include "vcl/held_keys.h"

#include <QGuiApplication>

// After Qt's headers: Xlib's macros (KeyPress, Bool, None) would clash with their names.
#if QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#endif

namespace vcl {

bool RepeatByPressesAlone()
{
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    Bool supported = False;
    return display && XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
#else
    return false;
#endif
}

} // namespace vcl
