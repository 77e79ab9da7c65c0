#pragma once

#include "classes.h"

#include <QPushButton>

namespace vcl {

// A push button. It is never a default or cancel button; Space and Enter click
// it while it has focus.
class TButton : public QPushButton, public TObject
{
public:
    explicit TButton(QWidget *parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace vcl
