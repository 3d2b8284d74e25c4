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

// Where the Windows fonts are missing, naming them at all only sends every lookup through the
// font system's slow search for a stand-in; on Linux the installed family stands alone.
QStringList families(const char *windowsFamily)
{
#if defined(Q_OS_WIN)
    return {QLatin1String(windowsFamily), QStringLiteral("Arial")};
#elif defined(Q_OS_LINUX)
    Q_UNUSED(windowsFamily);
    return {QStringLiteral("Liberation Sans")};
#else
    return {QStringLiteral("Liberation Sans"), QLatin1String(windowsFamily)};
#endif
}

} // namespace

QFont msSansSerifFont(int pixelHeight)
{
    return makeFont(families("MS Sans Serif"), pixelHeight, false);
}

QFont arialFont(int pixelHeight, bool bold)
{
    return makeFont(families("Arial"), pixelHeight, bold);
}
