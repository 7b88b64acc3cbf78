// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/paragraphstyle.h"

namespace platform {

namespace {

// Turns the marker format of a list into the text shown for an item. The format is split at its
// first pair of braces, marker() chooses a body by the name between them, and the literal text on
// either side is put back around it. isOrdered() looks at the same name to tell counting formats
// from bullets. The parsed parts are views into the format string, which must outlive them.
struct ParsedFormat {
    QStringView prefix;
    QStringView name;
    QStringView suffix;
};

// "({lower-alpha})" gives "(", "lower-alpha" and ")". Without a complete pair of braces the whole
// format becomes the prefix and the name stays empty.
ParsedFormat parse(const QString &format)
{
    const qsizetype open = format.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : format.indexOf(u'}', open + 1);
    if (close < 0)
        return {QStringView(format), {}, {}};
    const QStringView all(format);
    return {all.left(open), all.mid(open + 1, close - open - 1), all.mid(close + 1)};
}

QString alphabetic(int n, char16_t first)
{
    // 1 -> a, 26 -> z, 27 -> aa: bijective base 26, as list markers count.
    QString out;
    // For 28, 27 % 26 = 1 gives b and 27 / 26 = 1 then gives a, so the result is "ab". Numbers
    // below 1 count as 1.
    for (n = qMax(n, 1); n > 0; n = (n - 1) / 26)
        out.prepend(QChar(char16_t(first + (n - 1) % 26)));
    return out;
}

QString roman(int n, bool upper)
{
    if (n <= 0 || n >= 4000)
        return QString::number(n);
    static const struct { int value; const char *digits; } table[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"},
    };
    QString out;
    // The values descend and include the subtractive pairs, so taking the largest that fits is
    // enough: 49 gives xl, then ix.
    for (const auto &t : table)
        for (; n >= t.value; n -= t.value)
            out += QLatin1String(t.digits);
    return upper ? out.toUpper() : out;
}

} // namespace

QString TextList::marker(int itemNumber) const
{
    const ParsedFormat f = parse(markerFormat);
    QString body;
    const QStringView n = f.name;
    if (n == u"disc")
        body = QStringLiteral("\u2022");
    else if (n == u"circle")
        body = QStringLiteral("\u25E6");
    else if (n == u"square")
        body = QStringLiteral("\u25AA");
    else if (n == u"hyphen")
        body = QStringLiteral("\u2043");
    else if (n == u"check")
        body = QStringLiteral("\u2713");
    else if (n == u"diamond")
        body = QStringLiteral("\u25C6");
    else if (n == u"box")
        body = QStringLiteral("\u25A1");
    else if (n == u"decimal")
        body = QString::number(itemNumber);
    else if (n == u"decimal-leading-zero")
        body = QStringLiteral("%1").arg(itemNumber, 2, 10, QLatin1Char('0'));
    else if (n == u"lower-alpha" || n == u"lower-latin")
        body = alphabetic(itemNumber, u'a');
    else if (n == u"upper-alpha" || n == u"upper-latin")
        body = alphabetic(itemNumber, u'A');
    else if (n == u"lower-roman")
        body = roman(itemNumber, false);
    else if (n == u"upper-roman")
        body = roman(itemNumber, true);
    else if (n == u"lower-hexadecimal")
        body = QString::number(itemNumber, 16);
    else if (n == u"upper-hexadecimal")
        body = QString::number(itemNumber, 16).toUpper();
    else if (n == u"octal")
        body = QString::number(itemNumber, 8);
    else if (!n.isEmpty())
        body = QStringLiteral("\u2022");
    return f.prefix.toString() + body + f.suffix.toString();
}

bool TextList::isOrdered() const
{
    const QStringView n = parse(markerFormat).name;
    return n.startsWith(u"decimal") || n.startsWith(u"lower-") || n.startsWith(u"upper-") || n == u"octal";
}

bool TextList::beginsItemText(char32_t c)
{
    if (c == QChar::ObjectReplacementCharacter || QChar::isSpace(c))
        return false;
    // Variation selectors, enclosing keycaps and joiners fall under the mark and format
    // categories, so the trailing parts of an emoji do not count as text either.
    switch (QChar::category(c)) {
    case QChar::Symbol_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
        return false;
    default:
        return true;
    }
}

} // namespace platform
