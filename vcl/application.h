#pragma once

#include "vcl/form.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QEventLoop;
class QString;
class QWidget;

namespace vcl {

// The program's application object: initialises the platform, owns the forms,
// runs the message loop, and reports every exception that escapes an event
// handler in a message box, after which the loop goes on. There is one at a time.
class TApplication
{
public:
    // The program's name is its title and its window class, whatever the
    // command line says; Qt is given no other argument.
    explicit TApplication(const char *programName);
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // The caption of the application's message boxes: the program's name.
    QString Title() const;

    // Creates a form of class T and, once built, runs its OnCreate. The first
    // form created is the main window.
    template <class T, class... Args>
    void CreateForm(T *&reference, Args &&...args)
    {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        reference = form.get();
        AddForm(std::move(form));
    }

    TForm *MainForm() const { return mainForm_; }

    // Shows the main window, focus on its first control in tab order, and
    // handles events until the main window closes. Returns the exit status.
    int Run();

    // Reports the exception in the platform's message box: the title as caption,
    // its message ending in "." as text, an OK button and an error icon.
    void ShowException(std::exception_ptr exception);

    // Whether the main window has been asked to close and has accepted.
    bool Closing() const { return closing_; }

    // Waits until `returned` says that work handed to another thread has
    // returned, the program's windows alive meanwhile: they repaint and
    // answer the window system, but take no input, which is dropped, never
    // kept for later; a close asked for meanwhile is done once the wait ends.
    // Once the work has run for `cursorAfter` since `started`, the busy
    // cursor shows and screen readers are told the main window is busy.
    // Woken by WakeBusyWait, from any thread, never by looking again.
    void WaitWhileBusy(const std::function<bool()> &returned,
        std::chrono::steady_clock::time_point started, std::chrono::milliseconds cursorAfter);
    static void WakeBusyWait();

    // Whether a wait is going on: the windows take no input.
    bool Busy() const { return busy_; }

private:
    class TEventLoop;
    class TWaker;

    void AddForm(std::unique_ptr<TForm> form);

    int argc_ = 1;
    char *argv_[2];
    std::unique_ptr<TEventLoop> loop_;
    std::unique_ptr<TWaker> waker_;
    std::vector<std::unique_ptr<TForm>> forms_; // released before the loop object
    TForm *mainForm_ = nullptr;
    bool reporting_ = false;
    bool closing_ = false;
    bool busy_ = false;
    bool closeAsked_ = false; // while busy
    QEventLoop *busyLoop_ = nullptr;
};

// The application object, while there is one.
TApplication *Application();

// The text of an exception report: the message with a final ".".
QString ExceptionText(std::exception_ptr exception);

// Whether what reaches `control` by any path (the mouse, the keyboard, a
// screen reader) is to be dropped: once the main window has been asked to
// close, while the program waits for a driver's call (WaitWhileBusy), and
// while a modal box is up over the control's window.
bool InputBlocked(const QWidget *control);

} // namespace vcl
