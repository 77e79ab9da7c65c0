#include "vcl/platform_start.h"

#include "vcl/text.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include "common/module_file.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <string>

#include <windows.h>
#endif

namespace vcl {

namespace {

// The fewest bits a pixel that Qt draws windows with: on a display of 8 (a
// palette of 256 colours) it finds no way to paint, and its windows stay black.
constexpr int MinimumDepth = 16;

// Where Qt's plugin loader says why a plugin that is there would not load
// (a library of its own missing); it says so only when asked.
constexpr char LoaderCategory[] = "qt.core.library";

// The platform asked for: the first of QT_QPA_PLATFORM's, or Qt's default.
QString RequestedPlatform()
{
    const QString platform
        = qEnvironmentVariable("QT_QPA_PLATFORM").section(u';', 0, 0).section(u':', 0, 0);
#ifdef _WIN32
    return platform.isEmpty() ? QStringLiteral("windows") : platform;
#else
    return platform.isEmpty() ? QStringLiteral("xcb") : platform;
#endif
}

// Which display could not be opened, as far as the environment names it.
QString NoDisplayMessage(const QString &platform)
{
    if (platform == QLatin1String("xcb")) {
        const QString display = qEnvironmentVariable("DISPLAY");
        if (display.isEmpty())
            return QStringLiteral("cannot open a display: DISPLAY is not set");
        return QStringLiteral("cannot open the X display \"%1\"").arg(display);
    }
    return QStringLiteral("cannot open the Wayland display \"%1\"")
        .arg(qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0")));
}

QString OneLine(QString text)
{
    return text.replace(u'\n', u' ').trimmed();
}

#ifdef _WIN32
// The program's folder, from Windows itself: Qt does not know it before its
// application object exists.
QString ProgramFolder()
{
    const std::filesystem::path file = windows::ModuleFile(nullptr);
    if (file.empty())
        return {};
    return QFileInfo(QString::fromStdWString(file.wstring())).absolutePath();
}

// When Qt's platform for Windows is not where Qt looks for it beside the
// program (a folder copied in part), which file of the folder is missing.
QString MissingPlatformFile(const QString &platform)
{
    const QString folder = ProgramFolder();
    if (platform != QLatin1String("windows") || folder.isEmpty()
        || qEnvironmentVariableIsSet("QT_PLUGIN_PATH")
        || QFileInfo::exists(folder + QStringLiteral("/qt.conf")))
        return {};
    const QString plugin = folder + QStringLiteral("/platforms/qwindows.dll");
    if (QFileInfo::exists(plugin))
        return {};
    return QStringLiteral(
        "cannot start: %1 is missing, Qt's platform for Windows, without which the program "
        "has no window; copy the program's whole folder again, platforms\\ and all")
        .arg(QDir::toNativeSeparators(plugin));
}
#endif

} // namespace

TPlatformStart::TPlatformStart(const char *programName)
    : program_(programName),
      // Unless the loader's lines were asked for, they are asked for here, and
      // only kept to say why a start failed.
      askedLoader_(
          !qEnvironmentVariableIsSet("QT_DEBUG_PLUGINS")
          && !qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String(LoaderCategory)))
{
#ifdef _WIN32
    // Without its plugin Qt shows a box of its own, which advises the user to
    // reinstall, before it says anything the handler below could take.
    if (const QString missing = MissingPlatformFile(RequestedPlatform()); !missing.isEmpty())
        Fail(missing);
#endif
    // Whole scale factors only (1 at 120 dots per inch, 2 at 144 and 192):
    // a form laid out in whole pixels stays in whole pixels. At 1.25 or 1.5
    // its one-pixel borders and its text fall between the screen's pixels
    // (Wine then draws the text with parts of letters missing), and a face
    // of fixed sizes is asked for at sizes it does not have.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    current_ = this;
    previousHandler_ = qInstallMessageHandler(&TPlatformStart::Handle);
    if (askedLoader_)
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.library.debug=true"));
}

TPlatformStart::~TPlatformStart()
{
    if (askedLoader_)
        QLoggingCategory::setFilterRules(QString());
    std::vector<THeld> waiting;
    {
        const std::lock_guard lock(lock_);
        qInstallMessageHandler(previousHandler_);
        restored_ = previousHandler_;
        current_ = nullptr;
        waiting.swap(held_);
    }
    for (const THeld &held : waiting) {
        if (askedLoader_ && held.category == LoaderCategory)
            continue;
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        qt_message_output(held.type, context, held.message);
    }
}

void TPlatformStart::Handle(
    QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::unique_lock lock(lock_);
    TPlatformStart *start = current_;
    if (!start) {
        // Said on a thread that found this handler as the start ended: the
        // usual handler takes it (Qt's own, with no handler installed, says
        // it on standard error when called from a handler).
        const QtMessageHandler usual = restored_;
        lock.unlock();
        if (usual)
            usual(type, context, message);
        else
            qt_message_output(type, context, message);
        return;
    }
    if (type == QtFatalMsg) {
        const QString reason = start->PluginReason(message);
        lock.unlock();
        start->Fail(reason);
    }
    // Qt's messages of no category are of the category "default".
    start->held_.push_back(
        {type, context.category ? QByteArray(context.category) : QByteArray("default"), message});
}

void TPlatformStart::Fail(const QString &reason) const
{
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), OneLine(reason).toUtf8().constData());
#ifdef _WIN32
    // Standard error goes nowhere a user sees from a program started from
    // Explorer, and Qt cannot draw a box without its platform: the system's
    // own box says it.
    std::fflush(stderr);
    const std::wstring text = WithFinalStop(OneLine(reason)).toStdWString();
    const std::wstring caption = QString::fromStdString(program_).toStdWString();
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
#endif
    std::_Exit(EXIT_FAILURE);
}

// Qt's fatal message, when it ends the start: its own reason, or, when it says
// only that no platform could be started, what was said before it.
QString TPlatformStart::PluginReason(const QString &fatal) const
{
    const QString platform = RequestedPlatform();
    const auto said = [this](auto &&matches) -> QString {
        for (const THeld &held : held_) {
            if (matches(held))
                return held.message;
        }
        return {};
    };
    const QString notConnected = said([](const THeld &held) {
        return held.category.startsWith("qt.qpa.xcb") || held.category.startsWith("qt.qpa.wayland");
    });
    if (!notConnected.isEmpty()
        && (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))))
        return NoDisplayMessage(platform);
    QString reason = said([](const THeld &held) {
        return held.category == LoaderCategory
               && held.message.contains(QLatin1String("cannot load"));
    });
    if (reason.isEmpty())
        reason = said([](const THeld &held) { return held.category == "qt.qpa.plugin"; });
    if (reason.isEmpty())
        reason = fatal.section(u'\n', 0, 0);
    return QStringLiteral("cannot open a display on Qt's platform \"%1\": %2")
        .arg(platform, reason);
}

// Why a platform that started has no screen, as it said: its first error, or
// else its first warning but for Qt's own of the runtime folder.
QString TPlatformStart::ScreenReason() const
{
    for (const THeld &held : held_) {
        if (held.type == QtCriticalMsg)
            return held.message;
    }
    for (const THeld &held : held_) {
        if (held.type == QtWarningMsg && !held.message.startsWith(QLatin1String("QStandardPaths")))
            return held.message;
    }
    return QStringLiteral("it has no screen");
}

void TPlatformStart::CheckScreen() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        QString reason;
        {
            const std::lock_guard lock(lock_);
            reason = ScreenReason();
        }
        Fail(QStringLiteral("cannot open a display on Qt's platform \"%1\": %2")
                 .arg(QGuiApplication::platformName(), reason));
    }
    if (screen->depth() < MinimumDepth) {
        Fail(QStringLiteral("cannot show a window on Qt's platform \"%1\": the display's depth of "
                            "%2 bits is not supported, only of %3 or more")
                 .arg(QGuiApplication::platformName())
                 .arg(screen->depth())
                 .arg(MinimumDepth));
    }
}

} // namespace vcl
