#pragma once

namespace vcl {

// Maps the platform's faces that Linux lacks to faces of nearly the same
// metrics, so that texts keep their laid-out widths.
void InstallFontSubstitutions();

} // namespace vcl
