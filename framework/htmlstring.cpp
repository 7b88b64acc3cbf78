// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/htmlstring.h"

#include <array>
#include <utility>

namespace HTML {

// Escapes text for HTML and takes simple paired tags out of marked-up text. htmlString walks its
// input once and writes to a separate string, so the ampersands of the entities it adds are not
// escaped again. stripHTMLTags calls rangesOfTag over and over on its shrinking copy, one tag pair
// at a time, until no pair is left.
QString htmlString(const QString &string)
{
    QString out;
    out.reserve(string.size());
    for (const QChar c : string) {
        switch (c.unicode()) {
        case u'\n':
            out += QLatin1String("<br/>");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool rangesOfTag(const QString &tag, const QString &closeTag, const QString &string, StringRange *tagRange,
                 StringRange *closeTagRange)
{
    if (tag.isEmpty() || closeTag.isEmpty())
        return false;
    const qsizetype open = string.indexOf(tag, 0, Qt::CaseInsensitive);
    if (open < 0)
        return false;
    // The search starts past the opening tag, so a stray closing tag in front of it is skipped and
    // the two ranges cannot overlap.
    const qsizetype close = string.indexOf(closeTag, open + tag.size(), Qt::CaseInsensitive);
    if (close < 0)
        return false;
    // Either output pointer may be null when the caller needs just the answer or one of the
    // ranges.
    if (tagRange)
        *tagRange = {open, tag.size()};
    if (closeTagRange)
        *closeTagRange = {close, closeTag.size()};
    return true;
}

QString stripHTMLTags(const QString &string)
{
    if (string.isNull())
        return {};
    static const std::array<std::pair<QString, QString>, 4> pairs{{
        {QStringLiteral("<b>"), QStringLiteral("</b>")},
        {QStringLiteral("<i>"), QStringLiteral("</i>")},
        {QStringLiteral("<u>"), QStringLiteral("</u>")},
        {QStringLiteral("<mark>"), QStringLiteral("</mark>")},
    }};
    QString out = string;
    // Each round shortens the text, so the loop ends; a tag without its partner stays. In nested
    // tags of one kind the first opening tag goes with the first closing tag after it, and the
    // next round takes the rest.
    for (const auto &[open, close] : pairs) {
        StringRange openRange;
        StringRange closeRange;
        // The close tag lies after the open one, so removing it first keeps the open range valid.
        while (rangesOfTag(open, close, out, &openRange, &closeRange)) {
            out.remove(closeRange.location, closeRange.length);
            out.remove(openRange.location, openRange.length);
        }
    }
    return out;
}

} // namespace HTML
