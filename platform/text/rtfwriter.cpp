// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/rtfwriter.h"

#include "platform/text/codepage.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace platform {

namespace {

int twips(double points)
{
    return int(std::lround(finiteOr(points) * 20.0));
}

int channel8(double v)
{
    return int(std::lround(std::clamp(finiteOr(v), 0.0, 1.0) * 255.0));
}

int hundredThousandths(double v)
{
    return int(std::lround(std::clamp(finiteOr(v), 0.0, 1.0) * 100000.0));
}

// What the colour tables say about one colour: the plain 8-bit entry and, when the plain entry
// cannot hold the colour exactly, an expanded entry with its space and 1/100000 components.
bool fitsPlainTable(const Color &c)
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

int listFormatNumber(const TextList &list)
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

int Writer::fontIndex(const Font &font)
{
    // Neighbouring runs mostly share their font.
    if (m_lastFont >= 0 && m_fonts[size_t(m_lastFont)].name == font.name
        && m_fonts[size_t(m_lastFont)].familyClass == font.familyClass && m_fonts[size_t(m_lastFont)].charset == font.charset)
        return m_lastFont;
    m_lastFont = fontIndexUncached(font);
    return m_lastFont;
}

int Writer::fontIndexUncached(const Font &font)
{
    const FontKey key{font.name, font.familyClass, font.charset};
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == key)
            return int(i);
    m_fonts.push_back(key);
    return int(m_fonts.size() - 1);
}

int Writer::addColor(const Color &color)
{
    for (size_t i = 0; i < m_colors.size(); ++i)
        if (m_colors[i] == color)
            return int(i + 1);
    m_colors.push_back(color);
    return int(m_colors.size());
}

int Writer::colorIndex(const std::optional<Color> &color)
{
    if (!color)
        return 0;
    // A NaN never equals itself and would add a table entry on every lookup.
    for (int i = 0; i < color->componentCount(); ++i)
        if (!std::isfinite(color->component(i))) {
            const auto [r, g, b, a] = color->rgba();
            return addColor(Color::rgb(color->space(), finiteOr(r), finiteOr(g), finiteOr(b), finiteOr(a, 1)));
        }
    return addColor(*color);
}

int Writer::listIndex(const QList<TextList> &lists)
{
    if (lists.isEmpty())
        return 0;
    for (size_t i = 0; i < m_lists.size(); ++i) {
        ListDef &def = m_lists[i];
        if (def.levels.front() != lists.front())
            continue;
        for (qsizetype level = qsizetype(def.levels.size()); level < std::min<qsizetype>(lists.size(), 9); ++level)
            def.levels.push_back(lists.at(level));
        return int(i + 1);
    }
    ListDef def;
    for (qsizetype level = 0; level < std::min<qsizetype>(lists.size(), 9); ++level)
        def.levels.push_back(lists.at(level));
    m_lists.push_back(std::move(def));
    return int(m_lists.size());
}

void Writer::collectTables()
{
    // First-use order, as the tables are read back by index.
    const ParagraphStyle *lastStyle = nullptr;
    for (const auto &run : m_text.runs()) {
        const TextAttributes &a = *run.attributes;
        fontIndex(a.font.value_or(Font{}));
        colorIndex(a.foregroundColor);
        colorIndex(a.backgroundColor);
        if (a.underlineStyle.value_or(0))
            colorIndex(a.underlineColor);
        if (a.strikethroughStyle.value_or(0))
            colorIndex(a.strikethroughColor);
        colorIndex(a.strokeColor);
        if (a.paragraphStyle && a.paragraphStyle.get() != lastStyle) {
            lastStyle = a.paragraphStyle.get();
            listIndex(a.paragraphStyle->textLists);
        }
    }
    if (m_fonts.empty())
        fontIndex(Font{});
}

void Writer::grow(qsizetype n)
{
    const qsizetype used = m_p - m_begin;
    const qsizetype capacity = std::max<qsizetype>(m_out.size() * 2, used + n + 4096);
    m_out.resize(capacity);
    m_begin = m_out.data();
    m_p = m_begin + used;
    m_end = m_begin + capacity;
}

void Writer::number(qint64 n)
{
    char buf[24];
    char *end = buf + sizeof buf;
    char *p = end;
    const bool negative = n < 0;
    quint64 v = negative ? quint64(0) - quint64(n) : quint64(n);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    put(p, end - p);
}

void Writer::hexByte(uchar b)
{
    static const char digits[] = "0123456789abcdef";
    const char buf[4] = {'\\', '\'', digits[b >> 4], digits[b & 15]};
    put(buf, 4);
}

void Writer::unicodeChar(char16_t c)
{
    put("\\uc0\\u", 6);
    number(c);
    put(' ');
}

void Writer::text(QStringView s)
{
    const char16_t *p = s.utf16();
    const char16_t *end = p + s.size();
    while (p < end) {
        // Plain ASCII goes straight into the buffer.
        const char16_t *q = p;
        while (q < end && *q >= 0x20 && *q < 0x7f && *q != '\\' && *q != '{' && *q != '}')
            ++q;
        if (q > p) {
            reserve(q - p);
            for (const char16_t *c = p; c < q; ++c)
                *m_p++ = char(*c);
            p = q;
            continue;
        }
        const char16_t c = *p++;
        if (c == '\\' || c == '{' || c == '}') {
            put('\\');
            put(char(c));
        } else if (c == '\t') {
            put('\t');
        } else if (c == '\n') {
            put("\\\n", 2);
        } else if (c < 0x20 || c == 0x7f) {
            unicodeChar(c);
        } else if (c >= 0xA0 && c <= 0xFF && m_w.hexIsLatin1) {
            // Latin-1 letters as \'hh; the rest of 1252's upper half (bullets, quotes) as \uN, as
            // the dialect's own writer does.
            hexByte(uchar(c));
        } else {
            unicodeChar(c);
        }
    }
}

void Writer::unicodeText(QStringView s)
{
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            put('\\');
            put(char(c));
        } else if (c >= 0x20 && c < 0x7f) {
            put(char(c));
        } else {
            unicodeChar(c);
        }
    }
}

void Writer::header()
{
    raw("{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl");
    static const char *classes[] = {"fnil", "froman", "fswiss", "fmodern", "fscript", "fdecor", "ftech", "fbidi"};
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        const FontKey &f = m_fonts[i];
        word("f", qint64(i));
        word(classes[int(f.familyClass)]);
        word("fcharset", f.charset);
        raw(" ");
        m_w.hexIsLatin1 = false;
        text(f.name);
        m_w.hexIsLatin1 = true;
        raw(";");
    }
    raw("}\n{\\colortbl;");
    for (const Color &c : m_colors) {
        const auto [r, g, b, a] = c.rgba();
        word("red", channel8(r));
        word("green", channel8(g));
        word("blue", channel8(b));
        raw(";");
    }
    raw("}\n{\\*\\expandedcolortbl;");
    for (const Color &c : m_colors) {
        if (!fitsPlainTable(c)) {
            const int n = isGraySpace(c.space()) ? 1 : 3;
            word(isGraySpace(c.space()) ? "csgray" : c.space() == ColorSpace::SRGB ? "cssrgb" : "csgenericrgb");
            for (int i = 0; i < n; ++i)
                word("c", hundredThousandths(c.component(i)));
            if (c.alpha() != 1.0)
                word("c", hundredThousandths(c.alpha()));
        }
        raw(";");
    }
    raw("}\n");
}

void Writer::listTables()
{
    if (m_lists.empty())
        return;
    raw("{\\*\\listtable");
    int templateId = 1;
    for (size_t i = 0; i < m_lists.size(); ++i) {
        raw("{\\list\\listtemplateid");
        number(qint64(i + 1));
        raw("\\listhybrid");
        const auto &levels = m_lists[i].levels;
        for (size_t level = 0; level < levels.size(); ++level) {
            const TextList &l = levels[level];
            const int nfc = listFormatNumber(l);
            raw("{\\listlevel");
            word("levelnfc", nfc);
            word("levelnfcn", nfc);
            raw("\\leveljc0\\leveljcn0\\levelfollow0");
            word("levelstartat", l.startingItemNumber);
            raw("\\levelspace360\\levelindent0{\\*\\levelmarker ");
            text(l.markerFormat);
            raw("}{\\leveltext");
            word("leveltemplateid", templateId++);
            if (nfc == 23) {
                hexByte(1);
                text(l.marker(1));
                raw(";}{\\levelnumbers;}");
            } else {
                const qsizetype open = l.markerFormat.indexOf(u'{');
                const qsizetype close = l.markerFormat.indexOf(u'}', open);
                const QString prefix = l.markerFormat.left(open);
                const QString suffix = close < 0 ? QString() : l.markerFormat.mid(close + 1);
                hexByte(uchar(std::min<qsizetype>(prefix.size() + 1 + suffix.size(), 255)));
                text(prefix);
                hexByte(uchar(level));
                text(suffix);
                raw(";}{\\levelnumbers");
                hexByte(uchar(std::min<qsizetype>(prefix.size() + 1, 255)));
                raw(";}");
            }
            word("fi", -360);
            word("li", 720 * qint64(level + 1));
            word("lin", 720 * qint64(level + 1));
            raw(" }");
        }
        raw("{\\listname ;}");
        word("listid", qint64(i + 1));
        raw("}");
    }
    raw("}\n{\\*\\listoverridetable");
    for (size_t i = 0; i < m_lists.size(); ++i) {
        raw("{\\listoverride");
        word("listid", qint64(i + 1));
        raw("\\listoverridecount0");
        word("ls", qint64(i + 1));
        raw("}");
    }
    raw("}\n");
}

void Writer::info()
{
    if (!m_attrs.comment && m_attrs.otherInfo.isEmpty())
        return;
    raw("{\\info\n");
    for (const InfoField &f : m_attrs.otherInfo) {
        if (f.keyword.isEmpty() || f.keyword == "doccomm")
            continue;
        raw("{\\");
        // Only letters may form a control word; anything else could break the group.
        for (char c : f.keyword)
            if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                put(c);
        if (f.isRaw) {
            for (QChar c : f.value)
                if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'\\' || c == u'-'))
                    put(char(c.unicode()));
        } else {
            raw(" ");
            unicodeText(f.value);
        }
        raw("}\n");
    }
    if (m_attrs.comment) {
        raw("{\\doccomm ");
        unicodeText(*m_attrs.comment);
        raw("}");
    }
    raw("}");
}

void Writer::background()
{
    if (!m_attrs.backgroundColor)
        return;
    const auto [r, g, b, a] = m_attrs.backgroundColor->rgba();
    const qint64 fill = qint64(channel8(b)) * 65536 + channel8(g) * 256 + channel8(r);
    raw("{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shpfhdr0\\shpbxmargin"
        "\\shpbymargin\\shpwr0\\shpwrk0\\shpfblwtxt1\\shpz0\\shplid1025{\\sp{\\sn shapeType}{\\sv 1}}"
        "{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fillColor}{\\sv ");
    number(fill);
    raw("}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
        "{\\sp{\\sn bWMode}{\\sv 9}}{\\sp{\\sn fBackground}{\\sv 1}}}}}");
}

void Writer::pageSettings()
{
    if (m_attrs.defaultTabInterval)
        word("deftab", twips(*m_attrs.defaultTabInterval));
    const Size paper = m_attrs.paperSize.value_or(Size{595, 842});
    const EdgeInsets margins = m_attrs.margins.value_or(EdgeInsets{72, 72, 72, 72});
    word("paperw", twips(paper.width));
    word("paperh", twips(paper.height));
    word("margl", twips(margins.left));
    word("margr", twips(margins.right));
    if (twips(margins.top) != 1440)
        word("margt", twips(margins.top));
    if (twips(margins.bottom) != 1440)
        word("margb", twips(margins.bottom));
    if (m_attrs.viewSize) {
        word("vieww", twips(m_attrs.viewSize->width));
        word("viewh", twips(m_attrs.viewSize->height));
    }
    word("viewkind", m_attrs.viewMode.value_or(0));
    if (m_attrs.viewZoom)
        word("viewscale", *m_attrs.viewZoom);
    if (m_attrs.readOnly)
        word("readonlydoc", *m_attrs.readOnly ? 1 : 0);
    raw("\n");
}

void Writer::paragraphLine(const ParagraphStyle &s)
{
    word("pard");
    for (const TextTab &tab : s.tabStops) {
        if (tab.kind == TextTab::Kind::Right)
            word("tqr");
        else if (tab.kind == TextTab::Kind::Center)
            word("tqc");
        else if (tab.kind == TextTab::Kind::Decimal)
            word("tqdec");
        word("tx", twips(tab.location));
    }
    if (s.defaultTabInterval > 0)
        word("pardeftab", twips(s.defaultTabInterval));
    if (twips(s.headIndent))
        word("li", twips(s.headIndent));
    if (twips(s.firstLineHeadIndent) != twips(s.headIndent))
        word("fi", twips(s.firstLineHeadIndent) - twips(s.headIndent));
    if (s.tailIndent < 0 && twips(-s.tailIndent))
        word("ri", twips(-s.tailIndent));
    if (twips(s.paragraphSpacingBefore))
        word("sb", twips(s.paragraphSpacingBefore));
    if (twips(s.paragraphSpacing))
        word("sa", twips(s.paragraphSpacing));
    if (s.lineHeightMultiple > 0) {
        word("sl", std::lround(s.lineHeightMultiple * 240));
        word("slmult", 1);
    }
    if (twips(s.lineSpacing))
        word("slleading", twips(s.lineSpacing));
    if (twips(s.minimumLineHeight))
        word("slminimum", twips(s.minimumLineHeight));
    if (twips(s.maximumLineHeight))
        word("slmaximum", twips(s.maximumLineHeight));
    switch (s.alignment) {
    case TextAlignment::Left: word("ql"); break;
    case TextAlignment::Right: word("qr"); break;
    case TextAlignment::Center: word("qc"); break;
    case TextAlignment::Justified: word("qj"); break;
    case TextAlignment::Natural: break;
    }
    switch (s.baseWritingDirection) {
    case WritingDirection::Natural: word("pardirnatural"); break;
    case WritingDirection::LeftToRight: word("ltrpar"); break;
    case WritingDirection::RightToLeft: word("rtlpar"); break;
    }
    word("partightenfactor0");
    if (!s.textLists.isEmpty()) {
        word("ls", listIndex(s.textLists));
        word("ilvl", std::min<qsizetype>(s.textLists.size(), 9) - 1);
    }
    raw("\n");
}

void Writer::listMarker(const ParagraphStyle &s)
{
    if (s.textLists.isEmpty())
        return;
    const int list = listIndex(s.textLists);
    const int level = int(std::min<qsizetype>(s.textLists.size(), 9) - 1);
    // Deeper levels start again under each new item of a shallower one.
    for (auto it = m_itemNumbers.lower_bound({list, level + 1}); it != m_itemNumbers.end() && it->first.first == list;)
        it = m_itemNumbers.erase(it);
    const TextList &l = s.textLists.at(level);
    auto [it, fresh] = m_itemNumbers.try_emplace({list, level}, l.startingItemNumber);
    if (!fresh)
        ++it->second;
    raw("{\\listtext\t");
    text(l.marker(it->second));
    raw("\t}");
}

void Writer::runAttributes(const TextAttributes &a)
{
    const Font font = a.font.value_or(Font{});
    const int f = fontIndex(font);
    const int size = int(std::lround(std::clamp(finiteOr(font.pointSize, 12), 0.5, 16383.5) * 1000));
    if (f != m_w.font || size != m_w.sizeMilli || font.bold != m_w.bold || font.italic != m_w.italic) {
        // A new font starts on a new line, as the other writers of this dialect do.
        if (f != m_w.font) {
            raw("\n");
            word("f", f);
            m_w.hexIsLatin1 = codepage::codePageForCharset(font.charset, 1252) == 1252;
        }
        if (size != m_w.sizeMilli) {
            if (size % 500 == 0)
                word("fs", size / 500);
            else
                word("fsmilli", size);
        }
        if (font.bold != m_w.bold)
            word(font.bold ? "b" : "b0");
        if (font.italic != m_w.italic)
            word(font.italic ? "i" : "i0");
        raw(" ");
        m_w.font = f;
        m_w.sizeMilli = size;
        m_w.bold = font.bold;
        m_w.italic = font.italic;
    }

    const qsizetype before = position();
    const int fg = colorIndex(a.foregroundColor);
    if (fg != m_w.foreground)
        word("cf", m_w.foreground = fg);
    const int bg = colorIndex(a.backgroundColor);
    if (bg != m_w.background)
        word("cb", m_w.background = bg);

    const int ul = a.underlineStyle.value_or(0);
    if (ul != m_w.underline) {
        switch (ul) {
        case LineStyle::None: word("ulnone"); break;
        case LineStyle::Single: word("ul"); break;
        case LineStyle::Double: word("uldb"); break;
        case LineStyle::Thick: word("ulth"); break;
        case LineStyle::Single | LineStyle::PatternDot: word("uld"); break;
        case LineStyle::Single | LineStyle::PatternDash: word("uldash"); break;
        case LineStyle::Single | LineStyle::PatternDashDot: word("uldashd"); break;
        case LineStyle::Single | LineStyle::PatternDashDotDot: word("uldashdd"); break;
        case LineStyle::Single | LineStyle::ByWord: word("ulw"); break;
        default: word("ulstyle", ul); break;
        }
        m_w.underline = ul;
    }
    if (ul) {
        const int ulc = colorIndex(a.underlineColor);
        if (ulc != m_w.underlineColor)
            word("ulc", m_w.underlineColor = ulc);
    }
    const int st = a.strikethroughStyle.value_or(0);
    if (st != m_w.strike) {
        if (st == LineStyle::None)
            raw("\\strike0\\striked0");
        else if (st == LineStyle::Single)
            word("strike");
        else if (st == LineStyle::Double)
            word("striked1");
        else
            word("strikestyle", st);
        m_w.strike = st;
    }
    if (st) {
        const int stc = colorIndex(a.strikethroughColor);
        if (stc != m_w.strikeColor)
            word("strikec", m_w.strikeColor = stc);
    }
    const int sup = a.superscript.value_or(0);
    if (sup != m_w.superscript)
        word(sup > 0 ? "super" : sup < 0 ? "sub" : "nosupersub"), m_w.superscript = sup;
    const int base = int(std::lround(finiteOr(a.baselineOffset.value_or(0)) * 2));
    if (base != m_w.baseline) {
        if (base >= 0)
            word("up", base);
        else
            word("dn", -base);
        m_w.baseline = base;
    }
    const bool kern = a.kern && twips(*a.kern) != 0;
    const int kernTwips = kern ? twips(*a.kern) : 0;
    if (kern != m_w.kern || kernTwips != m_w.kernTwips) {
        if (kern) {
            word("kerning1");
            word("expnd", std::lround(kernTwips / 5.0));
            word("expndtw", kernTwips);
        } else {
            word("kerning0");
        }
        m_w.kern = kern;
        m_w.kernTwips = kernTwips;
    }
    const int lig = a.ligature.value_or(-1);
    if (lig != m_w.ligature) {
        word("CocoaLigature", lig < 0 ? 1 : lig);
        m_w.ligature = lig;
    }
    const int obl = a.obliqueness ? int(std::lround(finiteOr(*a.obliqueness) * 1000)) : 0;
    if (obl != m_w.obliqueness)
        word("obliqueness", m_w.obliqueness = obl);
    const int exp = a.expansion ? int(std::lround(finiteOr(*a.expansion) * 1000)) : 0;
    if (exp != m_w.expansion)
        word("expansion", m_w.expansion = exp);
    if (a.shadow != m_w.shadow) {
        if (a.shadow) {
            word("shad");
            word("shadx", twips(a.shadow->offsetX));
            word("shady", twips(a.shadow->offsetY));
            word("shadr", twips(a.shadow->blurRadius));
        } else {
            word("shad0");
        }
        m_w.shadow = a.shadow;
    }
    const int sc = colorIndex(a.strokeColor);
    if (a.strokeWidth != m_w.strokeWidth || sc != m_w.strokeColor) {
        const double w = finiteOr(a.strokeWidth.value_or(0));
        word(w > 0 ? "outl" : "outl0");
        word("strokewidth", std::lround(w * 20));
        if (sc != m_w.strokeColor || a.strokeWidth != m_w.strokeWidth) {
            raw(" ");
            word("strokec", sc);
        }
        m_w.strokeWidth = a.strokeWidth;
        m_w.strokeColor = sc;
    }
    if (position() != before)
        raw(" ");
}

void Writer::attachment(const TextAttachment &att, qsizetype index)
{
    const QString name = m_options.attachmentFileName ? m_options.attachmentFileName(att, index) : QString();
    if (name.isEmpty())
        return;
    Size size = att.bounds().value_or(Size{});
    if (!att.bounds() && att.fileWrapper().isRegularFile()) {
        QByteArray bytes = att.fileWrapper().regularFileContents();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        if (const QSize px = reader.size(); px.isValid())
            size = Size{double(px.width()), double(px.height())};
    }
    raw("{{\\NeXTGraphic ");
    // The name is UTF-8; bytes past ASCII are escaped so the code page cannot change them.
    for (const char c : name.toUtf8()) {
        const uchar b = uchar(c);
        if (c == '\\' || c == '{' || c == '}') {
            put('\\');
            put(c);
        } else if (b >= 0x80 || b < 0x20) {
            hexByte(b);
        } else {
            put(c);
        }
    }
    raw(" ");
    word("width", twips(size.width));
    raw(" ");
    word("height", twips(size.height));
    raw(" \\appleattachmentpadding0 \\appleembedtype0 \\appleaqc\n}\xAC}");
}

void Writer::body()
{
    const QString &s = m_text.string();
    const auto &runs = m_text.runs();
    const ParagraphStyle defaultStyle;
    std::optional<ParagraphStyle> current;
    std::optional<QString> openLink;
    Written beforeLink;

    auto closeLink = [&] {
        if (openLink) {
            raw("}}");
            m_w = beforeLink;
            openLink.reset();
        }
    };

    qsizetype runIndex = 0;
    qsizetype paragraphStart = 0;
    while (paragraphStart < s.size() || (paragraphStart == 0 && s.isEmpty())) {
        qsizetype paragraphEnd = s.indexOf(u'\n', paragraphStart);
        paragraphEnd = paragraphEnd < 0 ? s.size() : paragraphEnd + 1;

        const AttributesPtr &first = s.isEmpty() ? emptyAttributes() : m_text.attributesPointerAt(paragraphStart);
        const ParagraphStyle &style = first->paragraphStyle ? *first->paragraphStyle : defaultStyle;
        if (!current || *current != style) {
            // \pard is scoped by groups: never write it inside a link field.
            closeLink();
            paragraphLine(style);
            current = style;
        }
        bool markerDone = style.textLists.isEmpty();
        if (s.isEmpty()) {
            runAttributes(*first);
            break;
        }

        qsizetype pos = paragraphStart;
        while (pos < paragraphEnd) {
            while (runs.at(runIndex).start + runs.at(runIndex).length <= pos)
                ++runIndex;
            const auto &run = runs.at(runIndex);
            const qsizetype pieceEnd = std::min(paragraphEnd, run.start + run.length);
            const TextAttributes &a = *run.attributes;
            if (a.link != openLink) {
                closeLink();
                if (a.link) {
                    beforeLink = m_w;
                    raw("{\\field{\\*\\fldinst{HYPERLINK \"");
                    // The URL is quoted in the instruction: a quote in it is written percent-encoded.
                    QString url = *a.link;
                    url.replace(u'"', QLatin1String("%22"));
                    text(url);
                    raw("\"}}{\\fldrslt ");
                    openLink = a.link;
                }
            }
            runAttributes(a);
            if (!markerDone) {
                listMarker(style);
                markerDone = true;
            }
            if (a.attachment) {
                for (qsizetype i = pos; i < pieceEnd; ++i) {
                    if (s.at(i) == QChar(AttachmentCharacter))
                        attachment(*a.attachment, i);
                    else
                        text(QStringView(s).mid(i, 1));
                }
            } else {
                text(QStringView(s).mid(pos, pieceEnd - pos));
            }
            pos = pieceEnd;
        }
        paragraphStart = paragraphEnd;
    }
    closeLink();
}

QByteArray Writer::write()
{
    grow(m_text.length() + m_text.length() / 4 + m_text.runs().size() * 48);
    collectTables();
    header();
    listTables();
    info();
    background();
    pageSettings();
    body();
    raw("}");
    m_out.resize(position());
    return std::move(m_out);
}

} // namespace

QByteArray writeRtf(const AttributedString &text, const DocumentAttributes &attributes, const RtfWriteOptions &options)
{
    Writer writer(text, attributes, options);
    return writer.write();
}

} // namespace platform
