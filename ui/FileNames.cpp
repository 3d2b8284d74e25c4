/*
 * Converts file names between system bytes and QString, and makes a copy fit to show. Off Windows,
 * decoding checks the UTF-8 itself and keeps each byte that fails as one surrogate unit, which
 * encoding turns back into that byte. On Windows both ways are plain UTF-8 conversions.
 */
#include "FileNames.h"

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool isEscapedByte(char16_t unit)
{
    // Bytes below 0x80 are valid on their own, so only 0x80 to 0xFF are ever kept this way.
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

#ifndef Q_OS_WIN
// The length of the well-formed UTF-8 sequence at text[i], or 0 when there is none.
int sequenceLength(const QByteArray &text, qsizetype i, char32_t &codePoint)
{
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length;
    char32_t min;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // min is the smallest value that needs this length. For C3 A9 the lead gives 3, and the
        // loop below makes (3 << 6) | 0x29 = 0xE9.
        length = 2, min = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, encoded surrogates and values past U+10FFFF are not UTF-8.
    if (codePoint < min || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return 0;
    return length;
}
#endif

} // namespace

QString fileNameFromSystem(const QByteArray &name)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(name);
#else
    QString result;
    result.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        char32_t codePoint = 0;
        const int length = sequenceLength(name, i, codePoint);
        if (length == 0) {
            // Only one byte is given up, and decoding resumes at the next: E2 82 41 becomes
            // U+DCE2, U+DC82 and "A".
            result.append(
                QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(name[i]))));
            ++i;
            continue;
        }
        result.append(QString::fromUcs4(&codePoint, 1));
        i += length;
    }
    return result;
#endif
}

std::string systemFileName(const QString &name)
{
#ifdef Q_OS_WIN
    return name.toStdString();
#else
    std::string result;
    result.reserve(static_cast<std::size_t>(name.size()));
    for (qsizetype i = 0; i < name.size();) {
        // Runs of ordinary text go through Qt's encoder; only the kept bytes are taken apart.
        qsizetype end = i;
        // A unit in the kept range right after a high surrogate is half of a real character, as in
        // U+1F480 (D83D DC80), and must stay with its pair.
        while (end < name.size() && !(isEscapedByte(name[end].unicode()) &&
                                      (end == 0 || !name[end - 1].isHighSurrogate())))
            ++end;
        result += name.mid(i, end - i).toStdString();
        if (end < name.size())
            result += static_cast<char>(name[end].unicode() - EscapeBase);
        // Steps over the kept unit; at the end of the name it passes size() and ends the loop.
        i = end + 1;
    }
    return result;
#endif
}

QString readableFileName(const QString &name)
{
    // Works on a copy, since the replaced bytes cannot be recovered from the result.
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (isEscapedByte(shown[i].unicode()) && (i == 0 || !shown[i - 1].isHighSurrogate()))
            shown[i] = QChar::ReplacementCharacter;
    return shown;
}
