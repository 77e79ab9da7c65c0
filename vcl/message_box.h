#pragma once

#include <QString>

class QWidget;

namespace vcl {

// The platform's error box: the caption, the text, an error icon and OK. The
// text is shown exactly as given, never read as markup; it can be selected,
// and Ctrl+C copies the whole of it. A text too long for a box on any screen
// is shown cut, with "…"; the whole of it is then in the box's details and on
// standard error. Returns once the box is closed.
void ShowErrorBox(const QString &caption, const QString &text, QWidget *parent = nullptr);

// What of `text` the box shows: all of it, or its start and "…" when it has
// more characters, lines or a longer word than fit.
QString ShownPart(const QString &text);

} // namespace vcl
