#include "vcl/label.h"

#include "vcl/button.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QtMath>

namespace vcl {

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AdjustBounds();
}

void TLabel::SetCaption(const QString &caption)
{
    setText(caption);
    AdjustBounds();
    if (described_)
        described_->SetDescription(caption);
}

void TLabel::SetDescribed(TButton *button)
{
    described_ = button;
    if (button)
        button->SetDescription(text());
}

void TLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
}

void TLabel::AdjustBounds()
{
    // Whole pixels that hold the text. An empty caption is measured as one
    // blank, so the label keeps a height and a place that can be seen.
    const QFontMetricsF metrics(font());
    const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
    const int line = qCeil(metrics.height());
    const bool taller = laidOutHeight_ > 0 && line > laidOutHeight_;
    setAlignment(Qt::AlignLeft | (taller ? Qt::AlignBottom : Qt::AlignTop));
    resize(qCeil(metrics.horizontalAdvance(measured)), taller ? laidOutHeight_ : line);
}

void TLabel::SetLaidOutHeight(int height)
{
    laidOutHeight_ = height;
    AdjustBounds();
}

} // namespace vcl
