#include "vcl/message_box.h"

#include "vcl/error_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>

namespace vcl {

namespace {

// What fits on the smallest screen the panel is shown on (640 by 480): the
// box wraps its text at about half the screen's width.
constexpr qsizetype MaxShownCharacters = 400;
constexpr int MaxShownLines = 10;
constexpr qsizetype MaxShownWord = 50;
// The details are a text field; beyond this much it is slow to lay out.
constexpr qsizetype MaxDetailCharacters = 64 * 1024;

// Where `text` must be cut to fit, or its size when it fits whole.
qsizetype FittingLength(const QString &text)
{
    qsizetype word = 0;
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool tooLong = i == MaxShownCharacters || (c == u'\n' && ++lines > MaxShownLines)
                             || (!c.isSpace() && ++word > MaxShownWord);
        if (tooLong)
            return c.isLowSurrogate() ? i - 1 : i;
        if (c.isSpace())
            word = 0;
    }
    return text.size();
}

class TErrorBox : public QMessageBox
{
public:
    TErrorBox(const QString &caption, const QString &text, QWidget *parent)
        : QMessageBox(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, parent),
          whole_(text)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        const QString shown = ShownPart(text);
        setText(shown);
        if (shown.size() != text.size()) {
            setDetailedText(text.size() <= MaxDetailCharacters
                                ? text
                                : text.left(MaxDetailCharacters) + QStringLiteral("…"));
        }
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(whole_);
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    QString whole_;
};

} // namespace

QString ShownPart(const QString &text)
{
    const qsizetype fitting = FittingLength(text);
    if (fitting == text.size())
        return text;
    return text.left(fitting) + QStringLiteral("…");
}

void ShowErrorBox(const QString &caption, const QString &text, QWidget *parent)
{
    TErrorBox box(caption, text, parent);
    if (box.text().size() != text.size())
        CopyToStandardError((caption + QStringLiteral(": ") + text + u'\n').toStdString());
    box.exec();
}

} // namespace vcl
