#include "vcl/message_box.h"

#include "vcl/error_copy.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vcl {

namespace {

// What fits on the smallest screen the panel is usually shown on (640 by
// 480): the box wraps its text at about half the screen's width. On a smaller
// screen the box shows less, as much as fits.
constexpr qsizetype MaxShownCharacters = 400;
constexpr int MaxShownLines = 10;
// The details are a text field, which lays out two million characters in
// under a second, when they are first shown; more is cut.
constexpr qsizetype MaxDetailCharacters = 4 * 1024 * 1024;
// Where a word too long for a line may be broken; it is not seen, and
// neither the details nor a copy carry it.
constexpr QChar BreakMark(0x200B);

// Where `text` must be cut to hold at most `characters` characters and
// `lines` lines, or its size when it fits whole.
qsizetype FittingLength(const QString &text, qsizetype characters, int lines)
{
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == characters || (text[i] == u'\n' && ++line > lines))
            return text[i].isLowSurrogate() ? i - 1 : i;
    }
    return text.size();
}

QString CutAt(const QString &text, qsizetype length)
{
    return length == text.size() ? text : text.left(length) + QStringLiteral("…");
}

// `word` with a break mark between each two of its characters as the reader
// sees them, so that a line ends wherever it must within it.
QString Breakable(const QString &word)
{
    QString marked;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    while (characters.toNextBoundary() > 0) {
        if (start > 0)
            marked += BreakMark;
        marked += QStringView(word).mid(start, characters.position() - start);
        start = characters.position();
    }
    return marked;
}

// `text` as the box lays it out: a word wider than `room` pixels is made
// breakable anywhere. Lines otherwise break between words.
QString WithBreakMarks(const QString &text, const QFontMetrics &metrics, int room)
{
    QString marked;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QString word = text.mid(i, end - i);
        marked += metrics.horizontalAdvance(word) > room ? Breakable(word) : word;
        while (end < text.size() && text[end].isSpace())
            marked += text[end++];
        i = end;
    }
    return marked;
}

// How much of `text` a box shows on a screen of the usual sizes.
qsizetype ShownLength(const QString &text)
{
    return FittingLength(text, MaxShownCharacters, MaxShownLines);
}

class TErrorBox : public QMessageBox
{
public:
    TErrorBox(const QString &caption, const QString &text, QWidget *parent)
        : QMessageBox(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, parent),
          whole_(text), label_(findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        Show(ShownLength(text));
        connect(
            QGuiApplication::clipboard(), &QClipboard::changed, this, &TErrorBox::DropBreakMarks);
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

    // Qt sizes the box to its text as it is shown; it is then brought within
    // the screen.
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        FitTheScreen();
        fitted_ = true;
    }

    // Shown, it grows with its details, and no further than the screen.
    void resizeEvent(QResizeEvent *event) override
    {
        QMessageBox::resizeEvent(event);
        if (fitted_)
            Confine();
    }

private:
    // The text's first `length` characters, and "…" when that is not all.
    void Show(qsizetype length)
    {
        shownLength_ = length;
        const QString shown = CutAt(whole_, length);
        // Qt's box wraps its text at half the screen's width, less its icon:
        // a word wider than half that is broken where the line ends.
        const int room = std::min(screen()->availableGeometry().width() / 2, 500) / 2;
        setText(label_ ? WithBreakMarks(shown, label_->fontMetrics(), room) : shown);
        if (label_)
            label_->setAccessibleName(shown);
        if (length != whole_.size() && detailedText().isEmpty()) {
            setDetailedText(CutAt(whole_, std::min(whole_.size(), MaxDetailCharacters)));
            CopyToStandardError(
                (windowTitle() + QStringLiteral(": ") + whole_ + u'\n').toStdString());
        }
    }

    // The buttons one above the other, when side by side they are wider
    // than the screen, and less of the text, until the box, frame and all,
    // fits in the screen's room for windows; at the least its top-left
    // corner, with the text's start, is on the screen, and so is OK.
    void FitTheScreen()
    {
        const QRect room = screen()->availableGeometry();
        const QSize frame = frameGeometry().size() - size();
        const auto fits = [&] {
            return width() + frame.width() <= room.width()
                   && height() + frame.height() <= room.height();
        };
        auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("qt_msgbox_buttonbox"));
        while (!fits()) {
            if (buttons && buttons->orientation() == Qt::Horizontal
                && layout()->totalMinimumSize().width() + frame.width() > room.width()) {
                buttons->setOrientation(Qt::Vertical);
                Show(shownLength_);
            } else if (shownLength_ > 1) {
                Show(FittingLength(whole_, shownLength_ / 2, MaxShownLines));
            } else {
                break;
            }
        }
        Confine();
    }

    void Confine()
    {
        const QRect room = screen()->availableGeometry();
        const QSize frame = frameGeometry().size() - size();
        if (width() + frame.width() > room.width() || height() + frame.height() > room.height()) {
            setFixedSize(std::min(width(), room.width() - frame.width()),
                std::min(height(), room.height() - frame.height()));
        }
        const QRect placed = frameGeometry();
        move(std::clamp(placed.left(), room.left(),
                 std::max(room.left(), room.right() + 1 - placed.width())),
            std::clamp(placed.top(), room.top(),
                std::max(room.top(), room.bottom() + 1 - placed.height())));
    }

    void DropBreakMarks(QClipboard::Mode mode)
    {
        // A selection of the box's text, copied with the mouse or its menu.
        QClipboard *clipboard = QGuiApplication::clipboard();
        const QString copied = clipboard->text(mode);
        if (copied.contains(BreakMark) && label_ && label_->text().contains(copied))
            clipboard->setText(QString(copied).remove(BreakMark), mode);
    }

    QString whole_;
    qsizetype shownLength_ = 0;
    QLabel *label_;
    bool fitted_ = false;
};

} // namespace

QString ShownPart(const QString &text)
{
    return CutAt(text, ShownLength(text));
}

void ShowErrorBox(const QString &caption, const QString &text, QWidget *parent)
{
    TErrorBox box(caption, text, parent);
    box.exec();
}

} // namespace vcl
