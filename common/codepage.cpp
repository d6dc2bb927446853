/*
 * Converts between bytes and QString, one character per byte through code page 1252;
 * FromServerText reads UTF-8 instead when IsUtf8Text accepts the bytes.
 */
#include "codepage.h"

#include "cp1252.h"

#include <QList>

QString FromCp1252(const std::string &bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char c : bytes)
        out.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(c))));
    return out;
}

std::string ToCp1252(const QString &text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // toUcs4 joins surrogate pairs, so a character outside the BMP yields one byte, not two.
    for (char32_t u : text.toUcs4())
        out.push_back(UnicodeToCp1252(u));
    return out;
}

QString FromServerText(const std::string &bytes)
{
    if (IsUtf8Text(bytes)) {
        const std::string whole = WithoutCutCharacters(bytes);
        return QString::fromUtf8(whole.data(), static_cast<qsizetype>(whole.size()));
    }
    return FromCp1252(bytes);
}
