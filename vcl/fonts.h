#pragma once

#include <QFont>

#include <string_view>

namespace vcl {

// Maps the platform's faces, where a system lacks them (Linux, a bare Wine),
// to faces of nearly the same metrics, so that texts keep their laid-out
// widths and every control draws its text.
void InstallFontSubstitutions();

// The platform's default face for windows, controls and message boxes.
inline constexpr std::string_view DefaultFontName = "MS Sans Serif";
inline constexpr int DefaultFontHeight = -11;

// The platform's font: `name` at `height` (negative: the character height in
// pixels, as the platform gives it; positive, a cell height, is taken as the
// same, which makes it a pixel or two too large). A face that is not installed is replaced
// by its first installed substitute before Qt is asked for it, so that Qt
// never searches for fallbacks of a face it does not have.
QFont PlatformFont(std::string_view name, int height);

} // namespace vcl
