// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Internal state of the RTF writer. Not part of the public API.
//
// Named for what it holds: the family of the writer's state types.

#include "platform/text/rtfwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace platform::rtf {

// A value times `factor`, rounded, within what the reader keeps (and far past any real use).
inline int scaled(double v, double factor)
{
    return int(std::lround(std::clamp(finiteOr(v) * factor, -1073741824.0, 1073741824.0)));
}

inline int twips(double points)
{
    return scaled(points, 20);
}

inline int channel8(double v)
{
    return int(std::lround(std::clamp(finiteOr(v), 0.0, 1.0) * 255.0));
}

inline int hundredThousandths(double v)
{
    return int(std::lround(std::clamp(finiteOr(v), 0.0, 1.0) * 100000.0));
}

// What the colour tables say about one colour: the plain 8-bit entry and, when the plain entry
// cannot hold the colour exactly, an expanded entry with its space and 1/100000 components.
inline bool fitsPlainTable(const Color &c)
{
    if (c.space() != ColorSpace::CalibratedRGB && c.space() != ColorSpace::DeviceRGB)
        return false;
    if (c.alpha() != 1.0)
        return false;
    for (int i = 0; i < 3; ++i)
        if (channel8(c.component(i)) / 255.0 != c.component(i))
            return false;
    return true;
}

inline int listFormatNumber(const TextList &list)
{
    const QString &f = list.markerFormat;
    auto has = [&](const char *name) { return f.contains(QLatin1String(name)); };
    if (has("{decimal-leading-zero}")) return 22;
    if (has("{decimal}")) return 0;
    if (has("{upper-roman}")) return 1;
    if (has("{lower-roman}")) return 2;
    if (has("{upper-alpha}") || has("{upper-latin}")) return 3;
    if (has("{lower-alpha}") || has("{lower-latin}")) return 4;
    return 23;
}

struct FontKey {
    QString name;
    FontFamilyClass familyClass;
    int charset;
    friend bool operator==(const FontKey &, const FontKey &) = default;
};

/// The character formatting last written, so that each run writes only what changed.
struct Written {
    int font = -1;
    int sizeMilli = -1;
    bool bold = false;
    bool italic = false;
    int foreground = -1; // -1: not written yet, so the first run writes \cf0
    int background = 0;
    int underline = 0;
    int underlineColor = 0;
    int strike = 0;
    int strikeColor = 0;
    std::optional<double> strokeWidth;
    int strokeColor = 0;
    int superscript = 0;
    int baseline = 0;
    int kernTwips = 0;
    bool kern = false;
    int ligature = -1;
    int obliqueness = 0;
    int expansion = 0;
    std::optional<TextShadow> shadow;
    // \'hh is read in the code page of the font in force: only fonts of the ANSI charsets take
    // Latin-1 letters that way.
    bool hexIsLatin1 = true;
};

/// One writing of one text. Members are defined in rtfwriter.cpp (tables, escaping, body) and
/// rtfwriterformat.cpp (paragraph and character commands, lists, document groups).
class Writer
{
public:
    Writer(const AttributedString &text, const DocumentAttributes &attributes, const RtfWriteOptions &options)
        : m_text(text), m_attrs(attributes), m_options(options)
    {}

    QByteArray write();

private:
    void collectTables();
    int fontIndex(const Font &font);
    int fontIndexUncached(const Font &font);
    int colorIndex(const std::optional<Color> &color);
    int addColor(const Color &color);
    int listIndex(const QList<TextList> &lists);

    void header();
    void listTables();
    void info();
    void background();
    void pageSettings();
    void body();
    void paragraphLine(const ParagraphStyle &style);
    void listMarker(const ParagraphStyle &style);
    void runAttributes(const TextAttributes &a);
    void attachment(const TextAttachment &attachment, qsizetype index);

    // The output grows in a buffer written through a raw pointer: QByteArray::append costs more
    // than the byte it appends.
    void reserve(qsizetype n)
    {
        if (m_end - m_p < n)
            grow(n);
    }
    void grow(qsizetype n);
    [[nodiscard]] qsizetype position() const { return m_p - m_begin; }
    void put(char c)
    {
        reserve(1);
        *m_p++ = c;
    }
    void put(const char *s, qsizetype n)
    {
        reserve(n);
        std::memcpy(m_p, s, size_t(n));
        m_p += n;
    }
    void raw(const char *s) { put(s, qsizetype(std::strlen(s))); }
    void raw(const QByteArray &s) { put(s.constData(), s.size()); }
    void number(qint64 n);
    void word(const char *w)
    {
        put('\\');
        raw(w);
    }
    void word(const char *w, qint64 n)
    {
        word(w);
        number(n);
    }
    /// Text as the body writes it: Latin-1 letters as \'hh, other non-ASCII as \uc0\uN.
    void text(QStringView s);
    /// The same with every non-ASCII and control character as \uc0\uN (the document comment).
    void unicodeText(QStringView s);
    void unicodeChar(char16_t c);
    void hexByte(uchar b);

    const AttributedString &m_text;
    const DocumentAttributes &m_attrs;
    const RtfWriteOptions &m_options;
    QByteArray m_out;
    char *m_begin = nullptr;
    char *m_p = nullptr;
    char *m_end = nullptr;

    std::vector<FontKey> m_fonts;
    int m_lastFont = -1;
    std::vector<Color> m_colors;
    // One list definition per outermost list; its levels are the lists nested in it.
    struct ListDef {
        std::vector<TextList> levels;
    };
    std::vector<ListDef> m_lists;
    std::map<std::pair<int, int>, int> m_itemNumbers;
    Written m_w;
};

} // namespace platform::rtf
