#include "vcl/application.h"

#include "vcl/error_copy.h"

#include "vcl/fonts.h"
#include "vcl/held_keys.h"
#include "vcl/message_box.h"
#include "vcl/platform_start.h"
#include "vcl/text.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vcl {

namespace {

TApplication *application = nullptr;

} // namespace

// Qt forbids exceptions to cross its event loop, so every event is delivered
// inside a catch that hands what escapes to the application's report.
class TApplication::TEventLoop : public QApplication
{
public:
    TEventLoop(int &argc, char **argv, TApplication &owner)
        : QApplication(argc, argv), owner_(owner)
    {}

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Input still queued when the main window was closed reaches nothing,
        // nor does input made while the program waits for a call.
        if ((owner_.closing_ || owner_.busy_ || owner_.closeAsked_) && IsInput(event->type())) {
            if (event->type() == QEvent::KeyRelease)
                NoteRelease(static_cast<const QKeyEvent &>(*event));
            return true;
        }
        // A close asked for during a call is done once it has returned.
        if (owner_.busy_ && event->type() == QEvent::Close && receiver == owner_.MainForm()) {
            owner_.closeAsked_ = true;
            event->ignore();
            return true;
        }
        try {
            const bool handled = QApplication::notify(receiver, event);
            if (event->type() == QEvent::Close && event->isAccepted()
                && receiver == owner_.MainForm()) {
                owner_.closing_ = true;
                quit();
            }
            return handled;
        } catch (...) {
            owner_.ShowException(std::current_exception());
            return true;
        }
    }

private:
    static bool IsInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    TApplication &owner_;
};

// Ends the wait of WaitWhileBusy, by an event posted from any thread. It
// lives as long as the application object, so that a late wake-up, once the
// wait is over, reaches something.
class TApplication::TWaker : public QObject
{
public:
    static constexpr QEvent::Type Wake = QEvent::Type(QEvent::User + 17);

    explicit TWaker(TApplication &owner) : owner_(owner) {}

    bool event(QEvent *event) override
    {
        if (event->type() != Wake)
            return QObject::event(event);
        if (owner_.busyLoop_)
            owner_.busyLoop_->quit();
        return true;
    }

private:
    TApplication &owner_;
};

namespace {

QObject *waker = nullptr;

// Tells screen readers that the main window's busy state has changed.
void TellBusyChanged(QWidget *form)
{
    if (!form || !QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(form, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void TApplication::WaitWhileBusy(const std::function<bool()> &returned,
    std::chrono::steady_clock::time_point started, std::chrono::milliseconds cursorAfter)
{
    busy_ = true;
    QEventLoop loop;
    busyLoop_ = &loop;
    bool cursorShown = false;
    QTimer cursor;
    cursor.setSingleShot(true);
    QObject::connect(&cursor, &QTimer::timeout, [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorShown = true;
        TellBusyChanged(mainForm_);
    });
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    cursor.start(std::max(cursorAfter - waited, std::chrono::milliseconds(0)));
    while (!returned())
        loop.exec();
    // What came while the call ran, and is still queued, is dropped too.
    QCoreApplication::processEvents();
    busyLoop_ = nullptr;
    busy_ = false;
    cursor.stop();
    if (cursorShown) {
        QApplication::restoreOverrideCursor();
        TellBusyChanged(mainForm_);
    }
    if (closeAsked_ && mainForm_)
        QMetaObject::invokeMethod(mainForm_, &QWidget::close, Qt::QueuedConnection);
}

void TApplication::WakeBusyWait()
{
    if (waker)
        QCoreApplication::postEvent(waker, new QEvent(TWaker::Wake));
}

TApplication::TApplication(const char *programName)
    : argv_{const_cast<char *>(programName), nullptr}
{
    Q_ASSERT(!application);
    InstallFontSubstitutions();
    {
        const TPlatformStart start(programName);
        loop_ = std::make_unique<TEventLoop>(argc_, argv_, *this);
        start.CheckScreen();
    }
    // The platform's face is every window's and control's from the start, so
    // that no control is first laid out in Qt's default face, which would be
    // loaded for nothing.
    QApplication::setFont(PlatformFont(DefaultFontName, DefaultFontHeight));
    // Only the main window decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's icon, when it carries one among its resources (a test
    // program carries none, and the reader would warn of it): an XPM, read by
    // Qt's own reader. Told the format and not to guess, Qt loads no image
    // plugin and no MIME database for it, which would cost the start.
    const QString iconFile = QStringLiteral(":/application-icon");
    if (QFile::exists(iconFile)) {
        QImageReader reader(iconFile, "xpm");
        reader.setAutoDetectImageFormat(false);
        const QImage icon = reader.read();
        if (!icon.isNull())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    waker_ = std::make_unique<TWaker>(*this);
    waker = waker_.get();
    application = this;
}

TApplication::~TApplication()
{
    waker = nullptr;
    waker_.reset();
    forms_.clear();
    application = nullptr;
}

QString TApplication::Title() const
{
    return QCoreApplication::applicationName();
}

void TApplication::AddForm(std::unique_ptr<TForm> form)
{
    TForm &added = *form;
    forms_.push_back(std::move(form));
    if (!mainForm_)
        mainForm_ = &added;
    added.DoCreate();
}

int TApplication::Run()
{
    if (!mainForm_)
        return 0;
    mainForm_->SelectFirst();
    mainForm_->show();
    return QApplication::exec();
}

void TApplication::ShowException(std::exception_ptr exception)
{
    const QString text = ExceptionText(exception);
    // A second exception while the first is on screen is not stacked on it.
    if (reporting_) {
        CopyToStandardError((Title() + QStringLiteral(": ") + text + u'\n').toStdString());
        return;
    }
    // Reset however the box ends, by an exception of its own too.
    struct TReporting {
        bool &flag;
        explicit TReporting(bool &reporting) : flag(reporting) { flag = true; }
        ~TReporting() { flag = false; }
    } reporting(reporting_);
    ShowErrorBox(Title(), text, QApplication::activeWindow());
}

TApplication *Application()
{
    return application;
}

QString ExceptionText(std::exception_ptr exception)
{
    QString text;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception &error) {
        // what() may be null or empty, from a careless driver.
        if (const char *what = error.what())
            text = FromForeignText(what);
    } catch (...) {
        text = QStringLiteral("An exception of an unknown kind was raised");
    }
    if (text.trimmed().isEmpty())
        text = QStringLiteral("The action failed, and gave no reason");
    return WithFinalStop(text);
}

bool InputBlocked(const QWidget *control)
{
    if (application && (application->Closing() || application->Busy()))
        return true;
    const QWidget *modal = QApplication::activeModalWidget();
    return modal && control && modal != control->window() && !modal->isAncestorOf(control);
}

void Invoke(const TNotifyEvent &handler, TObject *sender)
{
    if (!handler || InputBlocked(dynamic_cast<QWidget *>(sender)))
        return;
    try {
        handler(sender);
    } catch (...) {
        if (!application)
            throw;
        application->ShowException(std::current_exception());
    }
}

} // namespace vcl
