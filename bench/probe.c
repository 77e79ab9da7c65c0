/* The benchmark's X client. Times a program from exec to its first complete
 * paint, and clicks a window with XTest, timing each click until the program
 * has acted on it. Every figure is printed as "name value" lines.
 *
 *   bench_probe startup PROGRAM [ARG...]
 *       exec to first complete paint, in microseconds; peak memory in KiB
 *   bench_probe clicks COUNT X Y PROGRAM [ARG...]
 *       COUNT clicks at X,Y in the program's window; each waits for one byte on
 *       the pipe whose write end the program gets as QUORVEL_BENCH_FD; memory
 *       after start, after the first 10 clicks and after the last
 *   bench_probe pair-clicks COUNT X Y PROGRAM PROGRAM
 *       the same for two programs at once, clicked in turn, BLOCK clicks each
 *   bench_probe plain COUNT
 *       the same clicks on a plain X window of a child process, which writes
 *       the byte itself on each button release
 *
 * A paint is complete when the window shows what it shows once it has settled
 * (no damage for SETTLE_MS): the first damage after which its pixels are
 * those final pixels. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { SETTLE_MS = 300, TIMEOUT_MS = 15000, MAX_PAINTS = 256 };

static Display *display;
static int damage_event_base;

static int64_t now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static void die(const char *what)
{
    fprintf(stderr, "bench_probe: %s\n", what);
    exit(1);
}

/* A window can be gone before its damage is watched or its pixels read:
 * Qt makes and drops windows of its own while it starts. */
static int ignore_error(Display *unused, XErrorEvent *error)
{
    (void)unused;
    (void)error;
    return 0;
}

static void open_display(void)
{
    int error_base;
    display = XOpenDisplay(NULL);
    if (!display)
        die("cannot open the display");
    if (!XDamageQueryExtension(display, &damage_event_base, &error_base))
        die("the X server has no DAMAGE extension");
    XSetErrorHandler(ignore_error);
}

/* Waits up to `ms` for an X event; false when none came. */
static int next_event(XEvent *event, int ms)
{
    struct pollfd x = {.fd = ConnectionNumber(display), .events = POLLIN};
    while (!XPending(display)) {
        if (poll(&x, 1, ms) <= 0)
            return 0;
    }
    XNextEvent(display, event);
    return 1;
}

static long window_pid(Window window)
{
    Atom type;
    int format;
    unsigned long items, left;
    unsigned char *data = NULL;
    long pid = -1;
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
            &items, &left, &data)
            == Success
        && data && items == 1 && format == 32)
        pid = (long)*(unsigned long *)data;
    if (data)
        XFree(data);
    return pid;
}

/* FNV-1a over the window's pixels. */
static uint64_t pixels_hash(Window window, unsigned width, unsigned height)
{
    XImage *image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    uint64_t hash = 1469598103934665603ULL;
    const size_t size = (size_t)image->bytes_per_line * image->height;
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ (unsigned char)image->data[i]) * 1099511628211ULL;
    XDestroyImage(image);
    return hash;
}

static long status_kib(pid_t pid, const char *field)
{
    char path[64], line[256];
    long value = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *status = fopen(path, "r");
    if (!status)
        return -1;
    const size_t length = strlen(field);
    while (fgets(line, sizeof line, status)) {
        if (strncmp(line, field, length) == 0 && line[length] == ':')
            value = strtol(line + length + 1, NULL, 10);
    }
    fclose(status);
    return value;
}

static pid_t spawn(char **argv, int keep_fd)
{
    const pid_t pid = fork();
    if (pid < 0)
        die("cannot fork");
    if (pid == 0) {
        if (keep_fd >= 0) {
            char number[16];
            snprintf(number, sizeof number, "%d", keep_fd);
            setenv("QUORVEL_BENCH_FD", number, 1);
        }
        execvp(argv[0], argv);
        fprintf(stderr, "bench_probe: cannot run %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    return pid;
}

static int64_t us(struct timeval t)
{
    return (int64_t)t.tv_sec * 1000000 + t.tv_usec;
}

/* Ends the program; gives the processor time it used, in user space and in
 * the kernel, and its page faults. */
static struct rusage end(pid_t pid)
{
    struct rusage usage = {0};
    kill(pid, SIGTERM);
    wait4(pid, NULL, 0, &usage);
    return usage;
}

/* Starts the program and waits until its window has settled. Gives the
 * window, and the time from exec to its first complete paint. */
static Window start(char **argv, int keep_fd, pid_t *pid, int64_t *first_paint_us)
{
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    Damage damages[64];
    int count = 0;
    Window panel = None;
    unsigned width = 0, height = 0;
    int64_t paint_at[MAX_PAINTS];
    uint64_t paint_hash[MAX_PAINTS];
    int paints = 0;

    const int64_t started = now_us();
    *pid = spawn(argv, keep_fd);
    int64_t last_damage = started, mapped = 0;
    for (;;) {
        XEvent event;
        const int64_t waited_ms = (now_us() - (paints ? last_damage : started)) / 1000;
        const int limit = paints ? SETTLE_MS : TIMEOUT_MS;
        if (waited_ms >= limit || !next_event(&event, (int)(limit - waited_ms))) {
            if (paints)
                break;
            end(*pid);
            die("no paint of the program's window");
        }
        if (event.type == CreateNotify && event.xcreatewindow.parent == root && count < 64) {
            /* Watched from its creation, so that no paint is missed. */
            damages[count++]
                = XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify && panel == None
                   && window_pid(event.xmap.window) == *pid) {
            XWindowAttributes attributes;
            XGetWindowAttributes(display, event.xmap.window, &attributes);
            panel = event.xmap.window;
            mapped = now_us();
            width = (unsigned)attributes.width;
            height = (unsigned)attributes.height;
        } else if (event.type == damage_event_base + XDamageNotify) {
            const XDamageNotifyEvent *damage = (const XDamageNotifyEvent *)&event;
            XDamageSubtract(display, damage->damage, None, None);
            if (damage->drawable == panel && paints < MAX_PAINTS) {
                last_damage = now_us();
                paint_at[paints] = last_damage;
                paint_hash[paints++] = pixels_hash(panel, width, height);
            }
        }
    }
    for (int i = 0; i < count; i++)
        XDamageDestroy(display, damages[i]);
    XSelectInput(display, root, NoEventMask);
    XSync(display, False);

    int first = paints - 1;
    while (first > 0 && paint_hash[first - 1] == paint_hash[paints - 1])
        first--;
    *first_paint_us = paint_at[first] - started;
    printf("mapped_us %lld\n", (long long)(mapped - started));
    printf("paints %d\n", paints);
    printf("settled_us %lld\n", (long long)(paint_at[paints - 1] - started));
    return panel;
}

static int64_t click_and_wait(Window window, int x, int y, int signals)
{
    int root_x, root_y;
    Window child;
    XTranslateCoordinates(
        display, window, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
    const int64_t started = now_us();
    XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    struct pollfd ready = {.fd = signals, .events = POLLIN};
    char byte;
    if (poll(&ready, 1, 5000) != 1 || read(signals, &byte, 1) != 1)
        return -1;
    return now_us() - started;
}

/* Now and then an XTest click is not acted on at all, on the bare Qt floor
 * as on the panel (seen about once in six runs of 2,000). Such a click is
 * clicked again, uncounted, up to MAX_LOST times in a run, and the number is
 * told ("lost_clicks N"); more than that is a fault. */
enum { MAX_LOST = 5 };
static int lost_clicks = 0;

static int64_t click_acted_on(Window window, int x, int y, int signals)
{
    for (;;) {
        const int64_t took = click_and_wait(window, x, y, signals);
        if (took >= 0)
            return took;
        if (++lost_clicks > MAX_LOST)
            return -1;
    }
}

static int click_many(Window window, int x, int y, int count, int signals)
{
    for (int i = 0; i < count; i++) {
        const int64_t took = click_acted_on(window, x, y, signals);
        if (took < 0) {
            fprintf(stderr, "bench_probe: click %d was not acted on within 5 s\n", i + 1);
            return 0;
        }
        printf("click_us %lld\n", (long long)took);
    }
    return 1;
}

static int run_startup(char **argv)
{
    pid_t pid;
    int64_t first_paint;
    start(argv, -1, &pid, &first_paint);
    printf("startup_us %lld\n", (long long)first_paint);
    printf("peak_kib %ld\n", status_kib(pid, "VmHWM"));
    const struct rusage usage = end(pid);
    printf("user_us %lld\n", (long long)us(usage.ru_utime));
    printf("system_us %lld\n", (long long)us(usage.ru_stime));
    printf("page_faults %ld\n", usage.ru_minflt + usage.ru_majflt);
    return 0;
}

/* The memory figures are taken after the first clicks, which fill Qt's caches
 * once, and again after the last: what a long session would add. */
enum { FIRST_CLICKS = 10 };

static int run_clicks(int count, int x, int y, char **argv)
{
    int signals[2];
    if (pipe(signals) != 0)
        die("cannot make a pipe");
    pid_t pid;
    int64_t first_paint;
    const Window window = start(argv, signals[1], &pid, &first_paint);
    close(signals[1]);
    printf("peak_kib_started %ld\n", status_kib(pid, "VmHWM"));
    const int first = count < FIRST_CLICKS ? count : FIRST_CLICKS;
    int ok = click_many(window, x, y, first, signals[0]);
    printf("peak_kib_before %ld\n", status_kib(pid, "VmHWM"));
    printf("resident_kib_before %ld\n", status_kib(pid, "VmRSS"));
    ok = ok && click_many(window, x, y, count - first, signals[0]);
    printf("peak_kib_after %ld\n", status_kib(pid, "VmHWM"));
    printf("resident_kib_after %ld\n", status_kib(pid, "VmRSS"));
    end(pid);
    return ok ? 0 : 1;
}

/* One click that brings the pointer in from the other window, uncounted (it
 * also repaints what the pointer leaves and enters), then `count` counted. */
static int click_block(Window window, int x, int y, int count, int signals, int index)
{
    if (click_acted_on(window, x, y, signals) < 0)
        return 0;
    for (int n = 0; n < count; n++) {
        const int64_t took = click_acted_on(window, x, y, signals);
        if (took < 0)
            return 0;
        printf("click_us_%d %lld\n", index, (long long)took);
    }
    return 1;
}

enum { BLOCK = 100 };

/* Two programs at once, the second's window moved aside, clicked in turn in
 * blocks of BLOCK, so that the load of the moment weighs on both alike.
 * Figures end in _0 for the first program and _1 for the second. */
static int run_pair_clicks(int count, int x, int y, char *first_program, char *second_program)
{
    char *programs[2][2] = {{first_program, NULL}, {second_program, NULL}};
    pid_t pids[2];
    Window windows[2];
    int signals[2];
    for (int i = 0; i < 2; i++) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0)
            die("cannot make a pipe");
        int64_t first_paint;
        windows[i] = start(programs[i], pipe_ends[1], &pids[i], &first_paint);
        close(pipe_ends[1]);
        signals[i] = pipe_ends[0];
    }
    XMoveWindow(display, windows[1], 400, 180); /* beside the first, on a screen of 640 */
    XSync(display, False);
    usleep(200000);

    const char *stages[] = {"started", "before", "after"};
    int ok = 1, left = count;
    for (int stage = 0; stage < 3; stage++) {
        /* The first clicks fill Qt's caches once; the rest are what a session adds. */
        while (ok && stage > 0 && left > 0) {
            const int clicks = stage == 1 ? (left < FIRST_CLICKS ? left : FIRST_CLICKS)
                                          : (left < BLOCK ? left : BLOCK);
            for (int i = 0; ok && i < 2; i++) {
                ok = click_block(windows[i], x, y, clicks, signals[i], i);
                if (!ok)
                    fprintf(stderr, "bench_probe: a click on %s was not acted on within 5 s\n",
                        programs[i][0]);
            }
            left -= clicks;
            if (stage == 1)
                break;
        }
        for (int i = 0; i < 2; i++) {
            printf("peak_kib_%s_%d %ld\n", stages[stage], i, status_kib(pids[i], "VmHWM"));
            printf("resident_kib_%s_%d %ld\n", stages[stage], i, status_kib(pids[i], "VmRSS"));
        }
    }
    for (int i = 0; i < 2; i++)
        end(pids[i]);
    printf("lost_clicks %d\n", lost_clicks);
    return ok ? 0 : 1;
}

/* The child: a bare X window that answers each button release with a byte. */
static void plain_window(int signal_fd, int ready_fd)
{
    Display *own = XOpenDisplay(NULL);
    if (!own)
        _exit(1);
    const Window window = XCreateSimpleWindow(
        own, DefaultRootWindow(own), 196, 180, 188, 166, 0, 0, WhitePixel(own, DefaultScreen(own)));
    XSelectInput(own, window, ButtonReleaseMask | ExposureMask);
    XMapWindow(own, window);
    for (int told = 0;;) {
        XEvent event;
        XNextEvent(own, &event);
        if (event.type == Expose && !told) {
            (void)!write(ready_fd, &window, sizeof window);
            told = 1;
        } else if (event.type == ButtonRelease) {
            (void)!write(signal_fd, "", 1);
        }
    }
}

static int run_plain(int count)
{
    int signals[2], ready[2];
    if (pipe(signals) != 0 || pipe(ready) != 0)
        die("cannot make a pipe");
    const pid_t pid = fork(); /* before either side connects to the display */
    if (pid == 0)
        plain_window(signals[1], ready[1]);
    open_display();
    Window window;
    if (read(ready[0], &window, sizeof window) != sizeof window)
        die("the plain window did not appear");
    const int ok = click_many(window, 94, 83, count, signals[0]);
    end(pid);
    return ok ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (argc >= 3 && strcmp(argv[1], "startup") == 0) {
        open_display();
        return run_startup(argv + 2);
    }
    if (argc >= 6 && strcmp(argv[1], "clicks") == 0) {
        open_display();
        return run_clicks(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv + 5);
    }
    if (argc == 7 && strcmp(argv[1], "pair-clicks") == 0) {
        open_display();
        return run_pair_clicks(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5], argv[6]);
    }
    if (argc == 3 && strcmp(argv[1], "plain") == 0)
        return run_plain(atoi(argv[2]));
    fprintf(stderr, "usage: bench_probe startup PROGRAM [ARG...]\n"
                    "       bench_probe clicks COUNT X Y PROGRAM [ARG...]\n"
                    "       bench_probe pair-clicks COUNT X Y PROGRAM PROGRAM\n"
                    "       bench_probe plain COUNT\n");
    return 2;
}
