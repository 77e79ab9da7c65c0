#include "application.h"

#include "fonts.h"
#include "text.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>

namespace vcl {

namespace {
TApplication *application = nullptr;
}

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
    loop_ = std::make_unique<TEventLoop>(argc_, argv_, *this);
    // The platform's face is every window's and control's from the start, so
    // that no control is first laid out in Qt's default face, which would be
    // loaded for nothing.
    QApplication::setFont(PlatformFont(DefaultFontName, DefaultFontHeight));
    // Only the main window decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's icon, when it carries one among its resources: an XPM,
    // read by Qt's own reader. Told the format and not to guess, Qt loads no
    // image plugin and no MIME database for it, which would cost the start.
    QImageReader reader(QStringLiteral(":/application-icon"), "xpm");
    reader.setAutoDetectImageFormat(false);
    const QImage icon = reader.read();
    if (!icon.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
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
