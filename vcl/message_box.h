#pragma once

#include <QString>

class QWidget;

namespace vcl {

// The platform's error box: the caption, the text, an error icon and OK. The
// text is shown exactly as given, never read as markup; it can be selected,
// and Ctrl+C copies the whole of it. Lines break between words, and within a
// word too long for a line. A text too long for a box on the screen is shown
// cut, with "…"; the whole of it is then in the box's details and on standard
// error. The box, frame and all, is kept within the screen's room for
// windows. Returns once the box is closed.
void ShowErrorBox(const QString &caption, const QString &text, QWidget *parent = nullptr);

// What of `text` the box shows on a screen of 640 by 480 or more: all of it,
// or its start and "…" when it has more characters or lines than fit.
QString ShownPart(const QString &text);

} // namespace vcl
