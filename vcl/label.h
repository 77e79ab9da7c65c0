#pragma once

#include "vcl/classes.h"
#include "vcl/text.h"

#include <QLabel>

#include <string_view>

namespace vcl {

// A line of plain text that sizes itself to its caption, keeping its left and top.
class TLabel : public QLabel, public TObject
{
public:
    explicit TLabel(QWidget *parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);
    void SetCaption(std::string_view utf8) { SetCaption(FromUtf8(utf8)); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void AdjustBounds();
};

} // namespace vcl
