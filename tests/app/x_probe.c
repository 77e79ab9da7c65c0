/* What a test needs from an X display beyond xdotool:
 *
 *   x_probe watch          prints "ready", then a line for each window mapped
 *                          ("map 0x1e00006 Quorvel demo") and for each bell
 *                          ("bell"), as they happen
 *   x_probe close WINDOW   asks the window to close, as a window manager's
 *                          close button does (WM_DELETE_WINDOW)
 *   x_probe close-and-click WINDOW X Y
 *                          the same, then a real click (XTest) at X, Y in the
 *                          window, both sent in one flush
 *   x_probe bare PROGRAM   runs the program with no arguments at all, not
 *                          even its name (argc 0)
 *   x_probe cover X Y W H MS
 *                          maps a black window of its own over that part of
 *                          the screen for MS milliseconds, then unmaps it:
 *                          what was under it must be painted again
 *   x_probe ping WINDOW MS asks the window whether its program is alive, as a
 *                          window manager does (_NET_WM_PING), and prints
 *                          "pong" if the answer comes within MS milliseconds
 *   x_probe cursor         prints the name of the cursor shown where the
 *                          pointer is ("cursor left_ptr"; "cursor unnamed"
 *                          for a frame of an animated one after its first)
 */

#define _DEFAULT_SOURCE /* usleep */

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char **environ;

/* A window can be gone by the time its name is asked for (Wine makes and
 * drops windows quickly); Xlib's default would end the watcher. */
static int IgnoreError(Display *unused, XErrorEvent *error)
{
    (void)unused;
    (void)error;
    return 0;
}

static int Watch(Display *display)
{
    XSetErrorHandler(IgnoreError);
    int opcode, xkbEvent, error, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &xkbEvent, &error, &major, &minor)) {
        fprintf(stderr, "x_probe: the display has no XKB extension\n");
        return 1;
    }
    XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            char *name = NULL;
            XFetchName(display, event.xmap.window, &name);
            printf("map 0x%lx %s\n", (unsigned long)event.xmap.window, name ? name : "");
            if (name)
                XFree(name);
        } else if (event.type == xkbEvent && ((XkbEvent *)&event)->any.xkb_type == XkbBellNotify) {
            printf("bell\n");
        }
        fflush(stdout);
    }
}

static void SendClose(Display *display, Window window)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
}

static int Close(Display *display, const char *id)
{
    SendClose(display, (Window)strtoul(id, NULL, 0));
    XCloseDisplay(display);
    return 0;
}

static int CloseAndClick(Display *display, const char *id, const char *x, const char *y)
{
    const Window window = (Window)strtoul(id, NULL, 0);
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(
        display, window, DefaultRootWindow(display), atoi(x), atoi(y), &rootX, &rootY, &child);
    SendClose(display, window);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XCloseDisplay(display); /* the one flush */
    return 0;
}

static int Cover(Display *display, char **place, const char *ms)
{
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window cover = XCreateWindow(display, DefaultRootWindow(display), atoi(place[0]),
        atoi(place[1]), (unsigned)atoi(place[2]), (unsigned)atoi(place[3]), 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    usleep((useconds_t)atoi(ms) * 1000);
    XUnmapWindow(display, cover);
    XDestroyWindow(display, cover);
    XCloseDisplay(display);
    return 0;
}

static int Ping(Display *display, const char *id, const char *ms)
{
    const Window window = (Window)strtoul(id, NULL, 0);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    /* The answer is the same message, sent to the root window. */
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)ping;
    event.xclient.data.l[1] = 4242; /* the timestamp, which the answer carries back */
    event.xclient.data.l[2] = (long)window;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    for (int waited = 0; waited < atoi(ms); waited += 5) {
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == protocols
                && (Atom)event.xclient.data.l[0] == ping && event.xclient.data.l[1] == 4242
                && (Window)event.xclient.data.l[2] == window) {
                printf("pong\n");
                XCloseDisplay(display);
                return 0;
            }
        }
        usleep(5000);
    }
    XCloseDisplay(display);
    return 1;
}

static int ShowCursor(Display *display)
{
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image) {
        fprintf(stderr, "x_probe: the display gives no cursor image\n");
        return 1;
    }
    /* An animated cursor's frames after the first have no name. */
    char *name = image->atom ? XGetAtomName(display, image->atom) : NULL;
    printf("cursor %s\n", name ? name : "unnamed");
    if (name)
        XFree(name);
    XFree(image);
    XCloseDisplay(display);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "bare") == 0) {
        char *none[] = {NULL};
        execve(argv[2], none, environ);
        perror("x_probe: cannot run the program");
        return 1;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_probe: cannot open the display\n");
        return 1;
    }
    if (argc == 2 && strcmp(argv[1], "watch") == 0)
        return Watch(display);
    if (argc == 3 && strcmp(argv[1], "close") == 0)
        return Close(display, argv[2]);
    if (argc == 5 && strcmp(argv[1], "close-and-click") == 0)
        return CloseAndClick(display, argv[2], argv[3], argv[4]);
    if (argc == 7 && strcmp(argv[1], "cover") == 0)
        return Cover(display, argv + 2, argv[6]);
    if (argc == 4 && strcmp(argv[1], "ping") == 0)
        return Ping(display, argv[2], argv[3]);
    if (argc == 2 && strcmp(argv[1], "cursor") == 0)
        return ShowCursor(display);
    XCloseDisplay(display);
    fprintf(stderr,
        "usage: x_probe watch | x_probe close WINDOW | x_probe close-and-click WINDOW X Y"
        " | x_probe bare PROGRAM | x_probe cover X Y W H MS | x_probe ping WINDOW MS"
        " | x_probe cursor\n");
    return 2;
}
