#include "vcl/fonts.h"

#include "vcl/text.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace vcl {

void InstallFontSubstitutions()
{
    // Liberation Sans (fonts-liberation2) first, then URW's Nimbus Sans;
    // either measures within a pixel or two of the original. Windows has the
    // face itself, but a system without it (Wine's own prefix) would give
    // every control the first family it has, whatever that is: one whose
    // line height is four times its size leaves a number field's digits
    // drawn above the field, where nothing shows. There the faces Windows
    // has in its place come first.
    QStringList substitutes;
#ifdef _WIN32
    substitutes << QStringLiteral("Microsoft Sans Serif") << QStringLiteral("Tahoma");
#endif
    substitutes << QStringLiteral("Liberation Sans") << QStringLiteral("Nimbus Sans");
    QFont::insertSubstitutions(FromUtf8(DefaultFontName), substitutes);
}

namespace {

// Looked up in the list of installed families: QFontDatabase::hasFamily would
// also have fontconfig resolve the name as an alias, a search through all its
// rules for each name. Gives the family as the database spells it.
QString InstalledFamily(const QString &family)
{
    const QStringList installed = QFontDatabase::families();
    const auto find = [&](const QString &name) {
        return std::find_if(installed.begin(), installed.end(),
            [&](const QString &entry) { return entry.compare(name, Qt::CaseInsensitive) == 0; });
    };
    if (const auto entry = find(family); entry != installed.end())
        return *entry;
    for (const QString &substitute : QFont::substitutes(family)) {
        if (const auto entry = find(substitute); entry != installed.end())
            return *entry;
    }
    return family;
}

} // namespace

QFont PlatformFont(std::string_view name, int height)
{
    // Qt sizes fonts by the em, which is the character height the platform's
    // negative heights give; a cell height is taken as the same.
    QFont font(InstalledFamily(FromUtf8(name)));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, std::abs(height)));
#ifdef _WIN32
    // "MS Sans Serif" is a face of fixed sizes on Windows (and in Wine's
    // prefixes), which gives the nearest of its sizes, most often a larger
    // one than asked for, and far larger at 144 dots per inch and beyond,
    // with more lines than the form was laid out for. A scalable face is
    // asked for instead: Windows' own scalable twin of it, Microsoft Sans
    // Serif, or the next substitute (see InstallFontSubstitutions).
    font.setStyleStrategy(QFont::ForceOutline);
#endif
    return font;
}

} // namespace vcl
