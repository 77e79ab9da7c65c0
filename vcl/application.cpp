#include "vcl/application.h"

#include "vcl/fonts.h"
#include "vcl/text.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vcl {

namespace {

TApplication *application = nullptr;

// Which display could not be opened, as far as the environment names it.
QString NoDisplayMessage()
{
    const QString platform
        = qEnvironmentVariable("QT_QPA_PLATFORM").section(u';', 0, 0).section(u':', 0, 0);
    if (platform.isEmpty() || platform == QLatin1String("xcb")) {
        const QString display = qEnvironmentVariable("DISPLAY");
        if (display.isEmpty())
            return QStringLiteral("cannot open a display: DISPLAY is not set");
        return QStringLiteral("cannot open the X display \"%1\"").arg(display);
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        return QStringLiteral("cannot open the Wayland display \"%1\"")
            .arg(qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0")));
    }
    return QStringLiteral("cannot open a display on Qt's platform \"%1\"").arg(platform);
}

// While the platform starts: Qt ends the process when no platform can be
// started, after some lines of its own and advice to reinstall. The program
// says instead, in one line, which display it could not open, and exits with
// status 1. Qt's other messages meanwhile are held back, and given to the
// usual handler once the platform is up.
class TPlatformStart
{
public:
    explicit TPlatformStart(const char *programPath)
        : program_(std::filesystem::path(programPath).filename().string())
    {
        current_ = this;
        previous_ = qInstallMessageHandler(&TPlatformStart::Handle);
    }
    ~TPlatformStart()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
        for (const THeld &held : held_) {
            const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
            qt_message_output(held.type, context, held.message);
        }
    }
    TPlatformStart(const TPlatformStart &) = delete;
    TPlatformStart &operator=(const TPlatformStart &) = delete;

private:
    struct THeld {
        QtMsgType type;
        QByteArray category;
        QString message;
    };

    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtFatalMsg && QGuiApplication::platformName().isEmpty()) {
            std::fprintf(
                stderr, "%s: %s\n", current_->program_.c_str(), qPrintable(NoDisplayMessage()));
            std::_Exit(EXIT_FAILURE);
        }
        if (type == QtFatalMsg) {
            if (current_->previous_)
                current_->previous_(type, context, message);
            return;
        }
        current_->held_.push_back({type, context.category, message});
    }

    static inline TPlatformStart *current_ = nullptr;
    std::string program_;
    QtMessageHandler previous_ = nullptr;
    std::vector<THeld> held_;
};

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
        try {
            const bool handled = QApplication::notify(receiver, event);
            if (event->type() == QEvent::Close && event->isAccepted()
                && receiver == owner_.MainForm())
                quit();
            return handled;
        } catch (...) {
            owner_.ShowException(std::current_exception());
            return true;
        }
    }

private:
    TApplication &owner_;
};

TApplication::TApplication(const char *programPath)
    : argv_{const_cast<char *>(programPath), nullptr}
{
    Q_ASSERT(!application);
    InstallFontSubstitutions();
    {
        const TPlatformStart start(programPath);
        loop_ = std::make_unique<TEventLoop>(argc_, argv_, *this);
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
    application = this;
}

TApplication::~TApplication()
{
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
        std::fprintf(stderr, "%s: %s\n", qPrintable(Title()), qPrintable(text));
        return;
    }
    reporting_ = true;
    QMessageBox box(
        QMessageBox::Critical, Title(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
    reporting_ = false;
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
        text = FromUtf8(error.what());
    } catch (...) {
        text = QStringLiteral("An exception of an unknown kind was raised");
    }
    return WithFinalStop(text);
}

void Invoke(const TNotifyEvent &handler, TObject *sender)
{
    if (!handler)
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
