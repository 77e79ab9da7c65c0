#include "fonts.h"

#include <QFont>
#include <QStringList>

namespace vcl {

void InstallFontSubstitutions()
{
    // Liberation Sans (fonts-liberation2) first, then URW's Nimbus Sans;
    // either measures within a pixel or two of the original.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
}

} // namespace vcl
