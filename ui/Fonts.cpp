#include "Fonts.h"

#include <QStringList>

namespace {

QFont makeFont(const QStringList &families, int pixelHeight, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QFont msSansSerifFont(int pixelHeight)
{
    return makeFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                     QStringLiteral("Arial")},
                    pixelHeight, false);
}

QFont arialFont(int pixelHeight, bool bold)
{
    return makeFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, pixelHeight,
                    bold);
}
