#pragma once

#include "vcl/classes.h"
#include "vcl/text.h"

#include <QLabel>
#include <QPointer>

#include <string_view>

namespace vcl {

class TButton;

// A line of plain text that sizes itself to its caption, keeping its left and
// top: as wide as the text, as high as the face's line.
//
// A face other than the one the form was laid out in (a substitute, or a
// face of fixed sizes that gives a larger one than asked for) may have a
// taller line at the same size, with more room above its capitals; grown to
// it, the label would run into the control below it or past the window's
// edge. Such a label keeps the height it was laid out with and sets its
// line's bottom there: the descenders stay whole, and the room above the
// capitals is what is given up.
class TLabel : public QLabel, public TObject
{
public:
    explicit TLabel(QWidget *parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);
    void SetCaption(std::string_view utf8) { SetCaption(FromUtf8(utf8)); }

    // The height the form was laid out with, beyond which the label does not
    // grow (0: none).
    void SetLaidOutHeight(int height);

    // The button whose result the label shows, or none. Each caption set is
    // that button's description for screen readers (TButton::SetDescription).
    void SetDescribed(TButton *button);

protected:
    void changeEvent(QEvent *event) override;

private:
    void AdjustBounds();

    int laidOutHeight_ = 0;
    QPointer<TButton> described_;
};

} // namespace vcl
