// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/svgcolor.h"

#include <QColor>
#include <QMutex>
#include <QRegularExpression>
#include <QString>

#include <cmath>

namespace {

// Finds colour values in SVG text and swaps the default note yellow for a given background,
// leaving the rest of the text as it was. applySVGColorHook() locates the values, parseColor()
// reads them, substituteSVGColor() decides on the packed form, and replaceColorValue() writes the
// result back as text. On that path the background travels as an argument. The process-wide colour
// behind the mutex is read only for themeSubstituteSVGColor() and CGColorFromSVGColor(), so
// setting it does not affect a call to applySVGColorHook() by itself.
constexpr quint32 kNoteYellowRGB = 0x8BF3FE; // #FEF38B packed as blue-green-red

QMutex g_colorMutex;
std::optional<platform::Color> g_backgroundColor;

quint8 channel(double v)
{
    // Truncated toward zero and kept to the low byte, like the packed form.
    return static_cast<quint8>(static_cast<qint64>(v * 255.0) & 0xff);
}

// Rounds to the nearest byte, unlike channel(), which truncates: 127.5 gives 128 here. Clamping
// matters because numbers in rgb() may lie out of range, so 300 gives 255.
quint8 clampByte(double v)
{
    return static_cast<quint8>(std::clamp(std::lround(v), 0L, 255L));
}

// One colour value as (r, g, b) and, for rgba(), the alpha text to keep; nothing for values that
// are no colour (none, url(#...), currentColor, inherit).
struct ParsedColor {
    quint8 r = 0, g = 0, b = 0;
    QString alphaText; // non-empty for the rgba() form
};

std::optional<ParsedColor> parseColor(const QString &raw)
{
    const QString v = raw.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    if (v.startsWith(QLatin1Char('#'))) {
        const QString hex = v.mid(1);
        bool ok = false;
        const uint n = hex.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        // The length is checked on the digits, not the number, so leading zeros count. Lengths
        // other than 6 and 3 are reported as no colour, and their text stays untouched.
        if (hex.size() == 6)
            return ParsedColor{quint8(n >> 16), quint8(n >> 8), quint8(n), {}};
        // Multiplying by 17 doubles a hex digit: 0xE becomes 0xEE, so #FE8 reads as #FFEE88.
        if (hex.size() == 3)
            return ParsedColor{quint8(((n >> 8) & 0xf) * 17), quint8(((n >> 4) & 0xf) * 17), quint8((n & 0xf) * 17), {}};
        return std::nullopt;
    }
    static const QRegularExpression functional(
        QStringLiteral(R"(^rgba?\(\s*([-+0-9.]+%?)\s*[, ]\s*([-+0-9.]+%?)\s*[, ]\s*([-+0-9.]+%?)\s*(?:[,/]\s*([-+0-9.]+%?)\s*)?\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = functional.match(v);
    if (m.hasMatch()) {
        auto comp = [](QString s) {
            const bool percent = s.endsWith(QLatin1Char('%'));
            if (percent)
                s.chop(1);
            const double d = s.toDouble();
            // A percentage is scaled to 255 first: 99.6% is 253.98 and becomes 254, so the note
            // yellow is also recognised when written in percent.
            return clampByte(percent ? d * 255.0 / 100.0 : d);
        };
        // The alpha is kept as text, so it can be written back exactly as it was; the group is
        // empty when there is none.
        return ParsedColor{comp(m.captured(1)), comp(m.captured(2)), comp(m.captured(3)), m.captured(4)};
    }
    // Named colours: none of them is the note yellow today, but the pass still reads them as colours.
    if (QColor::isValidColorName(v) && v.front().isLetter()) {
        const QColor c = QColor::fromString(v);
        // Qt accepts "transparent" as a name for black with zero alpha. Without this test it would
        // be read as plain black, since the alpha is not carried along.
        if (c.isValid() && v.compare(QLatin1String("transparent"), Qt::CaseInsensitive) != 0)
            return ParsedColor{quint8(c.red()), quint8(c.green()), quint8(c.blue()), {}};
    }
    return std::nullopt;
}

QString replaceColorValue(const QString &value, const std::optional<platform::Color> &background)
{
    const auto parsed = parseColor(value);
    if (!parsed)
        return value;
    const KTPackedColor in = KTPackColor(parsed->r, parsed->g, parsed->b);
    const KTPackedColor out = substituteSVGColor(in, background);
    // Returning the very same text tells applySVGColorHook() that there is nothing to replace, so
    // the author's notation survives.
    if (out == in)
        return value;
    const int r = int(out & 0xff), g = int((out >> 8) & 0xff), b = int((out >> 16) & 0xff);
    // The alpha text goes in last, so a percent sign in it, as in "50%", cannot be taken for a
    // placeholder by a later arg().
    if (!parsed->alphaText.isEmpty())
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(r).arg(g).arg(b).arg(parsed->alphaText);
    return QStringLiteral("#%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'));
}

} // namespace

KTPackedColor substituteSVGColor(KTPackedColor c, const std::optional<platform::Color> &background)
{
    // The alpha byte is masked out, so the yellow matches at any opacity. For a background of (0,
    // 0.5, 1), 0x808BF3FE becomes 0x80FF7F00.
    if (!background || (c & 0x00ffffff) != kNoteYellowRGB)
        return c;
    const auto rgba = background->rgba();
    return KTPackColor(channel(rgba[0]), channel(rgba[1]), channel(rgba[2]), quint8(c >> 24));
}

KTPackedColor themeSubstituteSVGColor(KTPackedColor c)
{
    return substituteSVGColor(c, themeSVGBackgroundColor());
}

platform::Color CGColorFromSVGColor(KTPackedColor c)
{
    const KTPackedColor s = themeSubstituteSVGColor(c);
    return platform::Color::genericRGB(float(s & 0xff) / 255.0f, float((s >> 8) & 0xff) / 255.0f,
                                       float((s >> 16) & 0xff) / 255.0f, float((s >> 24) & 0xff) / 255.0f);
}

std::optional<platform::Color> themeSVGBackgroundColor()
{
    QMutexLocker lock(&g_colorMutex);
    // The copy is made while the lock is held, so the caller can use it without locking.
    return g_backgroundColor;
}

void setThemeSVGBackgroundColor(const std::optional<platform::Color> &color)
{
    QMutexLocker lock(&g_colorMutex);
    g_backgroundColor = color;
}

QByteArray applySVGColorHook(const QByteArray &svg, const std::optional<platform::Color> &background)
{
    if (!background)
        return svg;
    // Colour properties as attributes (name="value") and as CSS declarations (name: value), the
    // latter both in style="" and in <style> sheets.
    static const QRegularExpression property(
        QStringLiteral(R"((?<![-\w])(fill|stroke|stop-color|color|flood-color|lighting-color|solid-color)(\s*=\s*)(["'])(.*?)\3|)"
                       R"((?<![-\w])(fill|stroke|stop-color|color|flood-color|lighting-color|solid-color)(\s*:\s*)([^;"'}<>]*))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(svg);
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = property.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // Groups 1 to 4 belong to the attribute form and 5 to 7 to the CSS form; a group that took
        // no part starts at -1. Adding a group to the pattern shifts these numbers and the \3 that
        // pairs the quotes.
        const bool attribute = m.capturedStart(1) >= 0;
        const int valueGroup = attribute ? 4 : 7;
        // "!important" and trailing blanks stay where they are.
        QString value = m.captured(valueGroup);
        QString tail;
        const qsizetype bang = value.indexOf(QLatin1Char('!'));
        if (bang >= 0) {
            tail = value.mid(bang);
            value.truncate(bang);
        }
        const QString replaced = replaceColorValue(value, background);
        // `last` is not moved, so the skipped text is copied along with the next slice.
        if (replaced == value)
            continue;
        const qsizetype start = m.capturedStart(valueGroup);
        out += QStringView(text).mid(last, start - last);
        out += replaced;
        // The replacement has lost the blank before "!important", so one is put back.
        if (!tail.isEmpty())
            out += QLatin1Char(' ') + tail;
        last = m.capturedEnd(valueGroup);
    }
    // A value always follows its property name, so `last` can be 0 only if nothing was replaced.
    // The original bytes are then returned without a trip through UTF-16.
    if (last == 0)
        return svg;
    out += QStringView(text).mid(last);
    return out.toUtf8();
}
