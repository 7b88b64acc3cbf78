// SPDX-License-Identifier: GPL-3.0-or-later
#include "itemlabels/truncate.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

namespace Truncate {

namespace {

// Shortens text to a pixel width by cutting whole graphemes and measuring again after each cut.
// truncateWithAttributes picks the end or ends to cut from the style, shorten does the cutting and
// trims around it, and the ellipsis is joined on last by the caller.
const QString kEllipsis = QString(QChar(0x2026));

bool isTrimmed(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QChar(0x3000);
}

// The first composed character sequence removed.
QString dropFirst(const QString &s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(0);
    const qsizetype next = finder.toNextBoundary();
    return s.mid(next > 0 ? next : 1);
}

// The composed character sequence holding the last UTF-16 unit removed.
QString dropLast(const QString &s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(s.size());
    const qsizetype previous = finder.toPreviousBoundary();
    return s.left(previous >= 0 && previous < s.size() ? previous : s.size() - 1);
}

// The uncut text is measured without the ellipsis, a cut one with it: at limit 100 and ellipsis
// 10, a text 95 wide stays whole, while one 105 wide is cut to 90 or less. Cutting stops below two
// UTF-16 units, even if the rest is still too wide.
QString shorten(const QString &string, const QFontMetricsF &metrics, double limit, double ellipsisWidth, bool fromHead)
{
    QString s = string;
    if (metrics.horizontalAdvance(s) > limit) {
        do {
            if (s.size() < 2)
                break;
            s = omitSpacesAndDotsAtBothEnds(fromHead ? dropFirst(s) : dropLast(s));
        } while (metrics.horizontalAdvance(s) + ellipsisWidth > limit);
    }
    return s;
}

} // namespace

QString omitSpacesAndDotsAtBothEnds(const QString &string)
{
    qsizetype begin = 0;
    qsizetype end = string.size();
    while (begin < end && isTrimmed(string.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(string.at(end - 1)))
        --end;
    return string.mid(begin, end - begin);
}

QString truncateWithAttributes(const QString &string, const QFont &font, double width, unsigned style)
{
    if (string.isNull())
        return {};
    const QFontMetricsF metrics(font);
    const double ellipsis = metrics.horizontalAdvance(kEllipsis);
    switch (style) {
    case TruncatingHead:
    case TruncatingTail: {
        const bool head = style == TruncatingHead;
        const QString s = shorten(string, metrics, width, ellipsis, head);
        if (s == string)
            return string;
        return head ? kEllipsis + s : s + kEllipsis;
    }
    case TruncatingMiddle: {
        if (string.size() == 1 || width > metrics.horizontalAdvance(string))
            return string;
        // shorten reserves a full ellipsis on each side, though only one is drawn, so half of it
        // is added back: width 100 and ellipsis 10 give 55, leaving 45 per side.
        const double half = double(qint32(0.5 * ellipsis + 0.5 * width));
        const QString right = shorten(string, metrics, half, ellipsis, true);
        const QString left = shorten(string, metrics, half, ellipsis, false);
        return left + kEllipsis + right;
    }
    default:
        return string;
    }
}

} // namespace Truncate
