// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/rtfreader.h"

#include "platform/text/rtfreaderstate.h"
#include "platform/text/textlog.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <map>

namespace platform {

using namespace rtf;
using codepage::CodePage;

namespace {

constexpr double twipsPerPoint = 20.0;

// Bytes that can start a span of plain text: printable ASCII and tab, without the three RTF
// specials. Everything else goes through the slow path one byte at a time.
constexpr std::array<bool, 256> plainTable = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7f; ++c)
        t[size_t(c)] = c != '\\' && c != '{' && c != '}';
    t['\t'] = true;
    return t;
}();

// ASCII only: std::isalpha consults the locale on every call.
constexpr bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isTextDest(Dest d)
{
    return d == Dest::Body || d == Dest::InfoText || d == Dest::FieldInstruction || d == Dest::LevelText
        || d == Dest::LevelMarker || d == Dest::ShapeName || d == Dest::ShapeValue;
}

class Reader
{
public:
    Reader(const QByteArray &data, const RtfReadOptions &options)
        : m_data(data), m_p(data.constData()), m_end(data.constData() + data.size()), m_options(options),
          m_limits(options.limits)
    {}

    std::optional<RichTextDocument> read(QString *error);

private:
    // --- structure
    bool openGroup();
    bool closeGroup();
    bool controlSymbol();
    bool controlWord();
    bool skipGroup();
    bool fail(const QString &message);
    GroupState &top() { return m_stack.back(); }
    GroupState *parentGroup() { return m_stack.size() >= 2 ? &m_stack[m_stack.size() - 2] : nullptr; }
    void setDest(Dest d);
    void openSink(Dest d, QByteArray keyword = {});
    void finishSink(Sink &sink);
    bool handleWord(Word w, std::string_view name, bool hasParam, int param);

    // --- text
    void plainSpan(const char *from, const char *to);
    void textByte(uchar b);
    void emitChar(char16_t c);
    void emitString(QStringView s);
    void emitAttachment(FileWrapper wrapper, std::optional<Size> bounds);
    void flushLead() { m_pendingLead = -1; }
    /// Applies the paragraph formatting in force to the paragraph just ended. At the end of the
    /// document it applies whatever the document group now is (a stray table word can turn it
    /// into a table), since the text before it is still the last paragraph.
    void endParagraph(bool atEnd = false);
    bool consumeSkip()
    {
        if (m_ucSkip <= 0)
            return false;
        --m_ucSkip;
        return true;
    }

    // --- attributes
    const AttributesPtr &currentAttributes();
    std::shared_ptr<const ParagraphStyle> resolveParagraph(ParaState &para);
    ParaState &mutablePara();
    std::optional<Color> color(int index) const;
    const FontEntry *fontEntry(int number) const;
    const CodePage *pageForFont(int number) const;
    void finishFontEntry();
    void decodeFontBytes(FontEntry &e);
    void finishColorEntry(bool expanded);
    void setAnsiCodePage(int cp);
    void applyTab(int twips);
    TextList listLevel(const ListDefinition &def, int level) const;

    const QByteArray &m_data;
    const char *m_p;
    const char *m_end;
    const RtfReadOptions &m_options;
    const TextLimits &m_limits;
    QString m_error;
    bool m_failed = false;

    std::vector<GroupState> m_stack;
    std::vector<Sink> m_sinks;
    bool m_star = false;
    int m_ucSkip = 0;
    int m_pendingLead = -1;
    const CodePage *m_leadPage = nullptr;

    int m_ansiCodePage = 1252;
    int m_defaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    int m_currentFont = -1;
    std::vector<ColorEntry> m_colors;
    ColorEntry m_colorEntry;
    size_t m_expandedIndex = 0;
    bool m_inExpanded = false;
    std::vector<ListDefinition> m_lists;
    std::map<int, int> m_listOverrides; // \ls -> \listid
    int m_overrideListId = 0;
    QString m_shapeName;
    int m_attachments = 0;

    std::vector<QString> m_links;
    qsizetype m_paragraphStart = 0;
    RichTextDocument m_doc;
    AttributedString::Builder m_builder;

    // Attribute cache: text runs mostly alternate between a few formats.
    struct CachedAttributes {
        CharState chars;
        const ParaState *para;
        std::shared_ptr<const ParagraphStyle> style;
        AttributesPtr attributes;
    };
    std::vector<CachedAttributes> m_cache;
    bool m_dirty = true;
    AttributesPtr m_current;
    std::vector<std::shared_ptr<const ParagraphStyle>> m_recentStyles;
    std::shared_ptr<ParaState> m_defaultPara = std::make_shared<ParaState>();
};

bool Reader::fail(const QString &message)
{
    if (!m_failed) {
        m_failed = true;
        m_error = QStringLiteral("%1 (at byte %2)").arg(message).arg(m_p - m_data.constData());
    }
    return false;
}

std::optional<RichTextDocument> Reader::read(QString *error)
{
    auto done = [&]() -> std::optional<RichTextDocument> {
        qCWarning(lcText).noquote() << "cannot read RTF:" << m_error;
        if (error)
            *error = m_error;
        return std::nullopt;
    };
    if (m_data.size() > m_limits.maxRtfBytes) {
        fail(QStringLiteral("file too large (%1 bytes)").arg(m_data.size()));
        return done();
    }
    // A UTF-8 byte order mark and leading white space are tolerated.
    if (m_end - m_p >= 3 && uchar(m_p[0]) == 0xEF && uchar(m_p[1]) == 0xBB && uchar(m_p[2]) == 0xBF)
        m_p += 3;
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n'))
        ++m_p;
    if (m_end - m_p < 5 || std::string_view(m_p, 5) != "{\\rtf") {
        fail(QStringLiteral("not RTF"));
        return done();
    }
    m_stack.reserve(64);
    // Text is rarely more characters than the file has bytes; a file that is mostly a skipped
    // picture must not reserve its size in text, so the guess stops at 16 Mi and grows from there.
    m_builder.reserve(std::min<qsizetype>({m_data.size(), m_limits.maxTextLength, qsizetype(16) << 20}));

    while (m_p < m_end) {
        const uchar c = uchar(*m_p);
        if (plainTable[c]) {
            const char *q = m_p + 1;
            while (q < m_end && plainTable[uchar(*q)])
                ++q;
            plainSpan(m_p, q);
            m_p = q;
            if (m_failed)
                return done();
            continue;
        }
        ++m_p;
        bool ok = true;
        switch (c) {
        case '{':
            ok = openGroup();
            break;
        case '}':
            ok = closeGroup();
            break;
        case '\\':
            ok = controlWord();
            break;
        case '\r':
        case '\n':
            break;
        default:
            if (m_stack.empty()) {
                ok = fail(QStringLiteral("text outside the document group"));
                break;
            }
            if (!consumeSkip())
                textByte(c);
            break;
        }
        if (!ok || m_failed)
            return done();
        if (m_stack.empty()) {
            // The document group has closed: anything after it is not part of the document.
            m_doc.text = m_builder.take();
            return std::move(m_doc);
        }
    }
    fail(QStringLiteral("unexpected end of file with %1 groups open").arg(m_stack.size()));
    return done();
}

bool Reader::openGroup()
{
    flushLead();
    m_ucSkip = 0;
    m_star = false;
    if (int(m_stack.size()) >= m_limits.maxGroupDepth)
        return fail(QStringLiteral("groups nested deeper than %1").arg(m_limits.maxGroupDepth));
    if (m_stack.empty()) {
        GroupState g;
        g.para = m_defaultPara;
        g.codePage = CodePage::windows1252();
        m_stack.push_back(std::move(g));
        return true;
    }
    const bool uprChild = top().isUpr;
    m_stack.push_back(top());
    GroupState &g = top();
    g.sink = -1;
    g.skipText = false;
    g.isField = false;
    g.isUpr = false;
    g.fieldLink = -1;
    if (uprChild) {
        // {\upr{ansi text}{\*\ud{unicode text}}}: keep only the Unicode alternative.
        if (!(m_end - m_p >= 5 && std::string_view(m_p, 5) == "\\*\\ud"
              && (m_end - m_p == 5 || !isLetter(m_p[5])))) {
            g.dest = Dest::Skip;
            return skipGroup();
        }
    }
    return true;
}

bool Reader::closeGroup()
{
    flushLead();
    m_ucSkip = 0;
    m_star = false;
    if (m_stack.empty())
        return fail(QStringLiteral("unbalanced closing brace"));
    if (m_stack.size() == 1)
        endParagraph(true);
    GroupState closing = std::move(m_stack.back());
    m_stack.pop_back();
    m_dirty = true;
    if (closing.dest == Dest::FontTable && (m_stack.empty() || top().dest != Dest::FontTable))
        finishFontEntry();
    if (closing.sink >= 0) {
        Sink sink = std::move(m_sinks.back());
        m_sinks.pop_back();
        finishSink(sink);
    }
    return !m_failed;
}

// Skips the rest of the current group without interpreting it, honouring \bin and escapes.
bool Reader::skipGroup()
{
    int depth = 1;
    const int base = int(m_stack.size());
    while (m_p < m_end) {
        const char c = *m_p++;
        if (c == '{') {
            if (base + depth >= m_limits.maxGroupDepth)
                return fail(QStringLiteral("groups nested deeper than %1").arg(m_limits.maxGroupDepth));
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return closeGroup();
        } else if (c == '\\' && m_p < m_end) {
            if (!isLetter(*m_p)) {
                ++m_p;
                continue;
            }
            const char *w = m_p;
            while (m_p < m_end && isLetter(*m_p))
                ++m_p;
            if (m_p - w == 3 && std::string_view(w, 3) == "bin") {
                qint64 n = 0;
                bool neg = m_p < m_end && *m_p == '-';
                if (neg)
                    ++m_p;
                while (m_p < m_end && isDigit(*m_p) && n <= m_limits.maxBinaryBytes)
                    n = n * 10 + (*m_p++ - '0');
                if (m_p < m_end && *m_p == ' ')
                    ++m_p;
                if (neg)
                    n = 0;
                if (n > m_limits.maxBinaryBytes || n > m_end - m_p)
                    return fail(QStringLiteral("\\bin%1 reaches past the limit or the file").arg(n));
                m_p += n;
            }
        }
    }
    return fail(QStringLiteral("unexpected end of file inside a skipped group"));
}

bool Reader::controlWord()
{
    if (m_p >= m_end)
        return fail(QStringLiteral("file ends after a backslash"));
    if (!isLetter(*m_p))
        return controlSymbol();
    const char *w = m_p;
    while (m_p < m_end && isLetter(*m_p))
        ++m_p;
    const std::string_view name(w, size_t(std::min<qsizetype>(m_p - w, 64)));
    bool hasParam = false;
    int param = 0;
    if (m_p < m_end && (*m_p == '-' || isDigit(*m_p))) {
        bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        qint64 v = 0;
        while (m_p < m_end && isDigit(*m_p)) {
            if (v < INT_MAX)
                v = v * 10 + (*m_p - '0');
            ++m_p;
        }
        v = std::min<qint64>(v, INT_MAX);
        param = int(negative ? -v : v);
        hasParam = true;
    }
    if (m_p < m_end && *m_p == ' ')
        ++m_p;
    if (m_stack.empty())
        return fail(QStringLiteral("control word outside the document group"));

    const Word word = lookupWord(name);
    // The fallback characters after \uN are skipped, control words counting as one each; \bin
    // data must still be stepped over.
    if (m_ucSkip > 0 && word != Word::Bin) {
        --m_ucSkip;
        return true;
    }
    if (word != Word::U)
        flushLead();
    const bool star = m_star;
    m_star = false;
    if (top().dest == Dest::InfoTime) {
        // Date fields keep their control words as they are.
        Sink &sink = m_sinks.back();
        if (sink.raw.size() < 256)
            sink.raw += '\\' + QByteArray(name.data(), qsizetype(name.size())) + (hasParam ? QByteArray::number(param) : QByteArray());
        return true;
    }
    if (word == Word::Unknown) {
        if (star) {
            setDest(Dest::Skip);
            return skipGroup();
        }
        return true;
    }
    return handleWord(word, name, hasParam, param);
}

bool Reader::controlSymbol()
{
    const char c = *m_p++;
    if (c == '\'') {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            if (m_p >= m_end)
                return fail(QStringLiteral("file ends inside \\'hh"));
            const char h = *m_p;
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0)
                return true; // a broken escape is dropped
            value = value * 16 + d;
            ++m_p;
        }
        if (!consumeSkip())
            textByte(uchar(value));
        return true;
    }
    if (c == '*') {
        m_star = true;
        return true;
    }
    if (consumeSkip())
        return true;
    flushLead();
    switch (c) {
    case '\\':
    case '{':
    case '}':
        emitChar(char16_t(c));
        break;
    case '~':
        emitChar(0x00A0);
        break;
    case '-':
        emitChar(0x00AD);
        break;
    case '_':
        emitChar(0x2011);
        break;
    case '\n':
    case '\r':
        emitChar(u'\n');
        endParagraph();
        break;
    case '\t':
        emitChar(u'\t');
        break;
    default:
        break; // \| \: and the like mark up indexes and formulas
    }
    return true;
}

void Reader::setDest(Dest d)
{
    top().dest = d;
    m_dirty = true;
}

void Reader::openSink(Dest d, QByteArray keyword)
{
    GroupState &g = top();
    g.dest = d;
    g.sink = int(m_sinks.size());
    m_sinks.push_back(Sink{d, std::move(keyword), {}, {}, 0, 0});
}

ParaState &Reader::mutablePara()
{
    GroupState &g = top();
    if (g.para.use_count() > 1 || g.para == m_defaultPara)
        g.para = std::make_shared<ParaState>(*g.para);
    g.para->resolved.reset();
    m_dirty = true;
    return *g.para;
}

void Reader::setAnsiCodePage(int cp)
{
    if (cp <= 0)
        return;
    m_ansiCodePage = cp;
    for (GroupState &g : m_stack)
        if (g.chars.font < 0 || !fontEntry(g.chars.font))
            g.codePage = CodePage::forNumber(cp);
}

const FontEntry *Reader::fontEntry(int number) const
{
    auto it = m_fonts.find(number < 0 ? m_defaultFont : number);
    if (it == m_fonts.end() && number >= 0)
        it = m_fonts.find(m_defaultFont);
    return it == m_fonts.end() ? nullptr : &it->second;
}

const CodePage *Reader::pageForFont(int number) const
{
    const FontEntry *e = fontEntry(number);
    if (e && e->resolvedPage)
        return e->resolvedPage;
    return CodePage::forNumber(m_ansiCodePage);
}

void Reader::decodeFontBytes(FontEntry &e)
{
    const int cp = e.codePage > 0 ? e.codePage : codepage::codePageForCharset(e.charset, m_ansiCodePage);
    e.resolvedPage = CodePage::forNumber(cp);
    if (e.pendingBytes.isEmpty())
        return;
    // Names are bytes in the font's own code page (Japanese font names in Shift-JIS).
    const CodePage *page = e.resolvedPage;
    for (qsizetype i = 0; i < e.pendingBytes.size(); ++i) {
        const uchar b = uchar(e.pendingBytes[i]);
        if (page->isLeadByte(b) && i + 1 < e.pendingBytes.size())
            e.name += page->decodePair(b, uchar(e.pendingBytes[++i]));
        else
            e.name += QChar(page->character(b));
    }
    e.pendingBytes.clear();
}

void Reader::finishFontEntry()
{
    auto it = m_fonts.find(m_currentFont);
    m_currentFont = -1;
    if (it == m_fonts.end())
        return;
    decodeFontBytes(it->second);
    it->second.name = it->second.name.trimmed();
}

void Reader::finishColorEntry(bool expanded)
{
    if (!expanded) {
        if (int(m_colors.size()) < m_limits.maxTableEntries)
            m_colors.push_back(m_colorEntry);
        m_colorEntry = ColorEntry{};
        return;
    }
    if (m_expandedIndex < m_colors.size() && m_colorEntry.hasExpanded)
        m_colors[m_expandedIndex].hasExpanded = true, m_colors[m_expandedIndex].expanded = m_colorEntry.expanded,
        m_colors[m_expandedIndex].isAuto = false;
    ++m_expandedIndex;
    m_colorEntry = ColorEntry{};
}

std::optional<Color> Reader::color(int index) const
{
    if (index < 0 || size_t(index) >= m_colors.size())
        return std::nullopt;
    const ColorEntry &e = m_colors[size_t(index)];
    if (e.hasExpanded)
        return e.expanded;
    if (e.isAuto)
        return std::nullopt;
    return Color::calibratedRGB(e.red / 255.0, e.green / 255.0, e.blue / 255.0);
}

void Reader::applyTab(int twips)
{
    ParaState &p = mutablePara();
    p.style.tabStops.append(TextTab{p.nextTab, twips / twipsPerPoint});
    p.nextTab = TextTab::Kind::Left;
}

TextList Reader::listLevel(const ListDefinition &def, int level) const
{
    TextList list;
    if (level < 0 || size_t(level) >= def.levels.size())
        return list;
    const ListLevel &l = def.levels[size_t(level)];
    list.startingItemNumber = l.startAt;
    if (!l.marker.isEmpty()) {
        list.markerFormat = l.marker;
        return list;
    }
    // No marker name: derive it from the numbering format and the level text, whose first
    // character is its length and whose characters below 9 stand for level numbers.
    QString prefix, suffix;
    const QString &t = l.text;
    qsizetype firstPlace = -1, lastPlace = -1;
    for (qsizetype i = 1; i < t.size(); ++i)
        if (t.at(i).unicode() < 9) {
            if (firstPlace < 0)
                firstPlace = i;
            lastPlace = i;
        }
    if (firstPlace > 0) {
        prefix = t.mid(1, firstPlace - 1);
        suffix = t.mid(lastPlace + 1);
    }
    const char *name = nullptr;
    switch (l.format) {
    case 0: name = "decimal"; break;
    case 1: name = "upper-roman"; break;
    case 2: name = "lower-roman"; break;
    case 3: name = "upper-alpha"; break;
    case 4: name = "lower-alpha"; break;
    case 22: name = "decimal-leading-zero"; break;
    default: break;
    }
    if (name) {
        list.markerFormat = prefix + u'{' + QLatin1String(name) + u'}' + suffix;
        return list;
    }
    const QChar bullet = t.size() > 1 ? t.at(1) : QChar(0x2022);
    switch (bullet.unicode()) {
    case 0x25E6: case u'o': list.markerFormat = QStringLiteral("{circle}"); break;
    case 0x25AA: case 0x25A0: case 0x00A7: list.markerFormat = QStringLiteral("{square}"); break;
    case 0x2043: case u'-': case 0x2013: list.markerFormat = QStringLiteral("{hyphen}"); break;
    case 0x2713: list.markerFormat = QStringLiteral("{check}"); break;
    case 0x25C6: list.markerFormat = QStringLiteral("{diamond}"); break;
    case 0x25A1: case 0x25FB: list.markerFormat = QStringLiteral("{box}"); break;
    default: list.markerFormat = QStringLiteral("{disc}"); break;
    }
    return list;
}

std::shared_ptr<const ParagraphStyle> Reader::resolveParagraph(ParaState &para)
{
    if (para.resolved)
        return para.resolved;
    ParagraphStyle s = para.style;
    s.headIndent = para.leftTwips / twipsPerPoint;
    s.firstLineHeadIndent = (double(para.leftTwips) + para.firstTwips) / twipsPerPoint;
    s.tailIndent = para.rightTwips ? -double(para.rightTwips) / twipsPerPoint : 0;
    if (para.lineSpacing != 0) {
        if (para.lineMultiple == 1 && para.lineSpacing > 0) {
            s.lineHeightMultiple = para.lineSpacing / 240.0;
        } else if (para.lineSpacing > 0) {
            if (s.minimumLineHeight == 0)
                s.minimumLineHeight = para.lineSpacing / twipsPerPoint;
        } else {
            s.minimumLineHeight = s.maximumLineHeight = -double(para.lineSpacing) / twipsPerPoint;
        }
    }
    if (para.list > 0) {
        auto o = m_listOverrides.find(para.list);
        if (o != m_listOverrides.end()) {
            auto def = std::find_if(m_lists.begin(), m_lists.end(), [&](const ListDefinition &d) { return d.id == o->second; });
            if (def != m_lists.end())
                for (int level = 0; level <= std::clamp(para.listLevel, 0, 8); ++level)
                    s.textLists.append(listLevel(*def, level));
        }
    }
    for (const auto &recent : m_recentStyles)
        if (*recent == s)
            return para.resolved = recent;
    auto style = std::make_shared<const ParagraphStyle>(std::move(s));
    if (m_recentStyles.size() >= 8)
        m_recentStyles.erase(m_recentStyles.begin());
    m_recentStyles.push_back(style);
    return para.resolved = style;
}

const AttributesPtr &Reader::currentAttributes()
{
    if (!m_dirty && m_current)
        return m_current;
    m_dirty = false;
    GroupState &g = top();
    const CharState &cs = g.chars;
    const auto style = resolveParagraph(*g.para);
    for (auto it = m_cache.rbegin(); it != m_cache.rend(); ++it)
        if (it->style == style && it->chars == cs)
            return m_current = it->attributes;

    auto t = std::make_shared<TextAttributes>();
    Font font;
    if (const FontEntry *e = fontEntry(cs.font)) {
        if (!e->name.isEmpty())
            font.name = e->name;
        font.familyClass = e->familyClass;
        font.charset = e->charset;
    }
    font.pointSize = cs.sizeMilli / 1000.0;
    font.bold = cs.bold;
    font.italic = cs.italic;
    t->font = font;
    t->foregroundColor = color(cs.foreground);
    t->backgroundColor = color(cs.background);
    if (cs.underline) {
        t->underlineStyle = cs.underline;
        t->underlineColor = color(cs.underlineColor);
    }
    if (cs.strike) {
        t->strikethroughStyle = cs.strike;
        t->strikethroughColor = color(cs.strikeColor);
    }
    // Values that mean "as by default" (the writer's way of switching an attribute off) read as
    // no attribute, so that writing and reading again gives the same runs.
    if (cs.strokeSet && cs.strokeWidth != 0)
        t->strokeWidth = cs.strokeWidth / 20.0;
    else if (cs.outline && !cs.strokeSet)
        t->strokeWidth = 3.0;
    t->strokeColor = color(cs.strokeColor);
    if (cs.baselineHalfPoints)
        t->baselineOffset = cs.baselineHalfPoints / 2.0;
    if (cs.superscript)
        t->superscript = cs.superscript;
    if (cs.kernSet && cs.expandTwips != 0)
        t->kern = cs.expandTwips / twipsPerPoint;
    if (cs.ligature >= 0 && cs.ligature != 1)
        t->ligature = cs.ligature;
    if (cs.obliqueness != INT_MIN && cs.obliqueness != 0)
        t->obliqueness = cs.obliqueness / 1000.0;
    if (cs.expansion != INT_MIN && cs.expansion != 0)
        t->expansion = cs.expansion / 1000.0;
    if (cs.shadow)
        t->shadow = TextShadow{cs.shadowX / twipsPerPoint, cs.shadowY / twipsPerPoint, cs.shadowRadius / twipsPerPoint};
    if (cs.link >= 0 && size_t(cs.link) < m_links.size())
        t->link = m_links[size_t(cs.link)];
    t->paragraphStyle = style;

    if (m_cache.size() >= 16)
        m_cache.erase(m_cache.begin());
    m_cache.push_back(CachedAttributes{cs, g.para.get(), style, std::move(t)});
    return m_current = m_cache.back().attributes;
}

void Reader::plainSpan(const char *from, const char *to)
{
    if (m_stack.empty()) {
        fail(QStringLiteral("text outside the document group"));
        return;
    }
    while (from < to && m_ucSkip > 0) {
        ++from;
        --m_ucSkip;
    }
    if (from < to && m_pendingLead >= 0)
        textByte(uchar(*from++));
    if (from >= to)
        return;
    GroupState &g = top();
    switch (g.dest) {
    case Dest::Body:
        if (g.skipText)
            return;
        if (m_builder.length() + (to - from) > m_limits.maxTextLength) {
            fail(QStringLiteral("text longer than %1 characters").arg(m_limits.maxTextLength));
            return;
        }
        m_builder.append(QLatin1StringView(from, to - from), currentAttributes());
        if (m_builder.runCount() > m_limits.maxRuns)
            fail(QStringLiteral("more than %1 runs").arg(m_limits.maxRuns));
        return;
    case Dest::AttachmentName:
        m_sinks.back().raw.append(from, to - from);
        return;
    case Dest::FontTable:
    case Dest::ColorTable:
    case Dest::ExpandedColorTable:
        for (const char *c = from; c < to; ++c)
            textByte(uchar(*c));
        return;
    default:
        if (isTextDest(g.dest) && !m_sinks.empty())
            m_sinks.back().text.append(QLatin1StringView(from, to - from));
        return;
    }
}

void Reader::textByte(uchar b)
{
    GroupState &g = top();
    switch (g.dest) {
    case Dest::FontTable:
        if (b == ';') {
            finishFontEntry();
        } else if (m_currentFont >= 0) {
            FontEntry &e = m_fonts[m_currentFont];
            if (e.pendingBytes.size() < 1024)
                e.pendingBytes.append(char(b));
        }
        return;
    case Dest::ColorTable:
        if (b == ';')
            finishColorEntry(false);
        return;
    case Dest::ExpandedColorTable:
        if (b == ';')
            finishColorEntry(true);
        return;
    case Dest::AttachmentName:
        m_sinks.back().raw.append(char(b));
        return;
    default:
        break;
    }
    if (b < 0x80 && m_pendingLead < 0) {
        if (b >= 0x20 || b == '\t')
            emitChar(b);
        return;
    }
    if (m_pendingLead >= 0) {
        const QString pair = m_leadPage->decodePair(uchar(m_pendingLead), b);
        m_pendingLead = -1;
        emitString(pair);
        return;
    }
    const CodePage *page = g.codePage;
    if (page->isLeadByte(b)) {
        m_pendingLead = b;
        m_leadPage = page;
        return;
    }
    emitChar(page->character(b));
}

void Reader::endParagraph(bool atEnd)
{
    if (m_stack.empty() || (!atEnd && top().dest != Dest::Body) || m_builder.length() == m_paragraphStart)
        return;
    m_builder.setParagraphStyle(m_paragraphStart, resolveParagraph(*top().para));
    m_paragraphStart = m_builder.length();
}

void Reader::emitString(QStringView s)
{
    GroupState &g = top();
    if (g.dest == Dest::Body) {
        if (g.skipText)
            return;
        if (m_builder.length() + s.size() > m_limits.maxTextLength) {
            fail(QStringLiteral("text longer than %1 characters").arg(m_limits.maxTextLength));
            return;
        }
        m_builder.append(s, currentAttributes());
        if (m_builder.runCount() > m_limits.maxRuns)
            fail(QStringLiteral("more than %1 runs").arg(m_limits.maxRuns));
    } else if (g.dest == Dest::AttachmentName) {
        m_sinks.back().raw.append(s.toUtf8());
    } else if (g.dest == Dest::FontTable) {
        if (m_currentFont >= 0) {
            FontEntry &e = m_fonts[m_currentFont];
            decodeFontBytes(e);
            if (e.name.size() < 1024)
                e.name.append(s);
        }
    } else if (isTextDest(g.dest) && !m_sinks.empty()) {
        m_sinks.back().text.append(s);
    }
}

void Reader::emitChar(char16_t c)
{
    emitString(QStringView(&c, 1));
}

void Reader::emitAttachment(FileWrapper wrapper, std::optional<Size> bounds)
{
    if (m_stack.empty() || top().dest != Dest::Body)
        return;
    if (++m_attachments > m_limits.maxAttachments) {
        qCWarning(lcText) << "dropping attachments past" << m_limits.maxAttachments;
        return;
    }
    auto attrs = std::make_shared<TextAttributes>(*currentAttributes());
    attrs->attachment = std::make_shared<const TextAttachment>(std::move(wrapper), bounds);
    const char16_t c = AttachmentCharacter;
    if (m_builder.length() + 1 > m_limits.maxTextLength) {
        fail(QStringLiteral("text longer than %1 characters").arg(m_limits.maxTextLength));
        return;
    }
    m_builder.append(QStringView(&c, 1), attrs);
}

void Reader::finishSink(Sink &sink)
{
    switch (sink.dest) {
    case Dest::InfoText:
        if (sink.keyword == "doccomm")
            m_doc.attributes.comment = sink.text;
        else
            m_doc.attributes.otherInfo.append(InfoField{sink.keyword, sink.text, false});
        break;
    case Dest::InfoTime:
        m_doc.attributes.otherInfo.append(InfoField{sink.keyword, QString::fromLatin1(sink.raw), true});
        break;
    case Dest::FieldInstruction: {
        // HYPERLINK "url" with optional switches; \l "name" links inside the document.
        const QString inst = sink.text.trimmed();
        if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            break;
        QStringView rest = QStringView(inst).mid(9).trimmed();
        QString url;
        bool local = false;
        while (!rest.isEmpty()) {
            if (rest.startsWith(u'\\')) {
                local = local || rest.startsWith(u"\\l");
                const qsizetype sp = rest.indexOf(u' ');
                rest = sp < 0 ? QStringView() : rest.mid(sp + 1).trimmed();
                continue;
            }
            if (rest.startsWith(u'"')) {
                const qsizetype close = rest.indexOf(u'"', 1);
                url = (close < 0 ? rest.mid(1) : rest.mid(1, close - 1)).toString();
            } else {
                const qsizetype sp = rest.indexOf(u' ');
                url = (sp < 0 ? rest : rest.left(sp)).toString();
            }
            break;
        }
        // A quote cannot stand inside the instruction's quoted URL; one met outside it is debris.
        url.remove(u'"');
        if (url.isEmpty())
            break;
        if (local)
            url.prepend(u'#');
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
            if (it->isField) {
                m_links.push_back(url);
                it->fieldLink = int(m_links.size() - 1);
                break;
            }
        break;
    }
    case Dest::AttachmentName: {
        QString name = QString::fromUtf8(sink.raw);
        if (name.endsWith(u' '))
            name.chop(1);
        if (name.startsWith(u' '))
            name.remove(0, 1);
        if (!m_options.attachmentResolver || name.isEmpty())
            break;
        std::optional<FileWrapper> wrapper = m_options.attachmentResolver(name);
        if (!wrapper)
            break;
        std::optional<Size> bounds;
        if (sink.width > 0 || sink.height > 0)
            bounds = Size{sink.width / twipsPerPoint, sink.height / twipsPerPoint};
        emitAttachment(std::move(*wrapper), bounds);
        break;
    }
    case Dest::LevelText:
        if (sink.text.endsWith(u';'))
            sink.text.chop(1);
        if (!m_lists.empty() && !m_lists.back().levels.empty())
            m_lists.back().levels.back().text = sink.text;
        break;
    case Dest::LevelMarker:
        if (!m_lists.empty() && !m_lists.back().levels.empty())
            m_lists.back().levels.back().marker = sink.text.trimmed();
        break;
    case Dest::ShapeName:
        m_shapeName = sink.text.trimmed();
        break;
    case Dest::ShapeValue:
        if (m_shapeName == u"fillColor") {
            bool ok = false;
            const qint64 v = sink.text.trimmed().toLongLong(&ok);
            if (ok && v >= 0 && v <= 0xFFFFFF)
                m_doc.attributes.backgroundColor = Color::calibratedRGB((v & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0,
                                                                        ((v >> 16) & 0xFF) / 255.0);
        }
        break;
    default:
        break;
    }
}

bool Reader::handleWord(Word w, std::string_view name, bool hasParam, int param)
{
    GroupState &g = top();
    const Dest dest = g.dest;
    const int on = hasParam ? param : 1;
    auto charState = [&]() -> CharState & {
        m_dirty = true;
        return top().chars;
    };
    auto knownList = [&]() {
        const ParaState &p = *top().para;
        return p.list > 0 && m_listOverrides.count(p.list);
    };

    switch (w) {
    // --- destinations
    case Word::FontTbl: setDest(Dest::FontTable); return true;
    case Word::ColorTbl: setDest(Dest::ColorTable); m_colors.clear(); m_colorEntry = {}; return true;
    case Word::ExpandedColorTbl:
        setDest(Dest::ExpandedColorTable);
        m_expandedIndex = 0;
        m_colorEntry = {};
        return true;
    case Word::ListTableDest: setDest(Dest::ListTable); return true;
    case Word::ListOverrideTableDest: setDest(Dest::ListOverrideTable); return true;
    case Word::List:
        if (dest == Dest::ListTable) {
            if (int(m_lists.size()) < m_limits.maxTableEntries)
                m_lists.push_back({});
            return true;
        }
        break;
    case Word::ListLevelDest:
        if (dest == Dest::ListTable && !m_lists.empty() && m_lists.back().levels.size() < 9)
            m_lists.back().levels.push_back({});
        return true;
    case Word::LevelText:
        if (dest == Dest::ListTable)
            openSink(Dest::LevelText);
        return true;
    case Word::LevelMarker:
        if (dest == Dest::ListTable)
            openSink(Dest::LevelMarker);
        return true;
    case Word::LevelNumbers:
    case Word::ListName:
        setDest(Dest::Skip);
        return skipGroup();
    case Word::ListOverride:
        m_overrideListId = 0;
        return true;
    case Word::ListText:
        // The marker of a list paragraph: a reader that knows the list makes its own.
        if (knownList()) {
            setDest(Dest::Skip);
            return skipGroup();
        }
        return true;
    case Word::Info: setDest(Dest::Info); return true;
    case Word::DocComm: openSink(Dest::InfoText, "doccomm"); return true;
    case Word::InfoTextField:
        if (dest == Dest::Info) {
            openSink(Dest::InfoText, QByteArray(name.data(), qsizetype(name.size())));
            return true;
        }
        setDest(Dest::Skip);
        return skipGroup();
    case Word::InfoTimeField:
        if (dest == Dest::Info) {
            openSink(Dest::InfoTime, QByteArray(name.data(), qsizetype(name.size())));
            return true;
        }
        setDest(Dest::Skip);
        return skipGroup();
    case Word::Field:
        if (dest == Dest::Body)
            g.isField = true;
        return true;
    case Word::FldInst:
        if (dest == Dest::Body && parentGroup() && parentGroup()->isField) {
            openSink(Dest::FieldInstruction);
            return true;
        }
        setDest(Dest::Skip);
        return skipGroup();
    case Word::FldRslt:
        if (GroupState *field = parentGroup(); field && field->isField && field->fieldLink >= 0) {
            top().chars.link = field->fieldLink;
            m_dirty = true;
        }
        return true;
    case Word::NeXTGraphic:
        // Only in its own group inside a holder group inside the document: the attachment is
        // emitted into the holder when the inner group closes.
        if (dest == Dest::Body && m_stack.size() >= 3) {
            parentGroup()->skipText = true;
            openSink(Dest::AttachmentName);
            return true;
        }
        setDest(Dest::Skip);
        return skipGroup();
    case Word::Background:
        if (m_stack.size() == 2 || dest == Dest::Body) {
            setDest(Dest::Background);
            return true;
        }
        setDest(Dest::Skip);
        return skipGroup();
    case Word::Shp:
    case Word::ShpInst:
    case Word::Sp:
        if (dest == Dest::Background)
            return true;
        setDest(Dest::Skip);
        return skipGroup();
    case Word::Sn:
    case Word::Sv:
        if (dest == Dest::Background) {
            openSink(w == Word::Sn ? Dest::ShapeName : Dest::ShapeValue);
            return true;
        }
        setDest(Dest::Skip);
        return skipGroup();
    case Word::Upr: g.isUpr = true; return true;
    case Word::Ud: return true;
    case Word::SkipDest:
        setDest(Dest::Skip);
        return skipGroup();
    default:
        break;
    }

    switch (w) {
    // --- header and document
    case Word::Rtf: return true;
    case Word::Ansi: setAnsiCodePage(1252); return true;
    case Word::Mac: setAnsiCodePage(10000); return true;
    case Word::Pc: setAnsiCodePage(437); return true;
    case Word::Pca: setAnsiCodePage(850); return true;
    case Word::AnsiCpg: if (hasParam) setAnsiCodePage(param); return true;
    case Word::Deff: m_defaultFont = param; return true;
    case Word::DefTab: if (param > 0) m_doc.attributes.defaultTabInterval = param / twipsPerPoint; return true;
    case Word::PaperW:
    case Word::PaperH: {
        Size s = m_doc.attributes.paperSize.value_or(Size{612, 792});
        (w == Word::PaperW ? s.width : s.height) = param / twipsPerPoint;
        m_doc.attributes.paperSize = s;
        return true;
    }
    case Word::MargL:
    case Word::MargR:
    case Word::MargT:
    case Word::MargB: {
        EdgeInsets m = m_doc.attributes.margins.value_or(EdgeInsets{72, 72, 72, 72});
        const double v = param / twipsPerPoint;
        if (w == Word::MargL) m.left = v;
        else if (w == Word::MargR) m.right = v;
        else if (w == Word::MargT) m.top = v;
        else m.bottom = v;
        m_doc.attributes.margins = m;
        return true;
    }
    case Word::ViewW:
    case Word::ViewH: {
        Size s = m_doc.attributes.viewSize.value_or(Size{});
        (w == Word::ViewW ? s.width : s.height) = param / twipsPerPoint;
        m_doc.attributes.viewSize = s;
        return true;
    }
    case Word::ViewKind: m_doc.attributes.viewMode = param; return true;
    case Word::ViewScale: m_doc.attributes.viewZoom = param; return true;
    case Word::ReadOnlyDoc: m_doc.attributes.readOnly = on != 0; return true;
    case Word::Uc: g.unicodeSkip = std::clamp(param, 0, 16); return true;
    case Word::U: {
        int v = param;
        if (v < 0)
            v += 65536;
        flushLead();
        if (dest == Dest::FontTable || isTextDest(dest) || dest == Dest::AttachmentName)
            emitChar(v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t(0xFFFD));
        m_ucSkip = top().unicodeSkip;
        return true;
    }
    case Word::Bin: {
        const qint64 n = hasParam ? std::max(param, 0) : 0;
        if (n > m_limits.maxBinaryBytes || n > m_end - m_p)
            return fail(QStringLiteral("\\bin%1 reaches past the limit or the file").arg(n));
        m_p += n;
        m_ucSkip = std::max(0, m_ucSkip - 1);
        return true;
    }
    default:
        break;
    }

    if (dest == Dest::FontTable) {
        auto entry = [&]() -> FontEntry * {
            auto it = m_fonts.find(m_currentFont);
            return it == m_fonts.end() ? nullptr : &it->second;
        };
        switch (w) {
        case Word::F:
            finishFontEntry();
            if (m_fonts.count(param) || int(m_fonts.size()) < m_limits.maxTableEntries) {
                m_currentFont = param;
                m_fonts[param] = FontEntry{};
            }
            return true;
        case Word::FNil: case Word::FRoman: case Word::FSwiss: case Word::FModern: case Word::FScript:
        case Word::FDecor: case Word::FTech: case Word::FBidi:
            if (FontEntry *e = entry())
                e->familyClass = FontFamilyClass(int(w) - int(Word::FNil));
            return true;
        case Word::FCharset: if (FontEntry *e = entry()) e->charset = param; return true;
        case Word::Cpg: if (FontEntry *e = entry()) e->codePage = param; return true;
        default: return true;
        }
    }
    if (dest == Dest::ColorTable || dest == Dest::ExpandedColorTable) {
        ColorEntry &c = m_colorEntry;
        const int v8 = std::clamp(param, 0, 255);
        switch (w) {
        case Word::Red: c.red = v8; c.isAuto = false; return true;
        case Word::Green: c.green = v8; c.isAuto = false; return true;
        case Word::Blue: c.blue = v8; c.isAuto = false; return true;
        case Word::CsGray: c.hasExpanded = true; c.components = 0; c.expanded = Color::calibratedWhite(0, 1); return true;
        case Word::CsGenericRgb: c.hasExpanded = true; c.components = 0; c.expanded = Color::genericRGB(0, 0, 0); return true;
        case Word::CsSrgb: c.hasExpanded = true; c.components = 0; c.expanded = Color::rgb(ColorSpace::SRGB, 0, 0, 0); return true;
        case Word::C: {
            if (!c.hasExpanded)
                return true;
            // Components in 1/100000, alpha last.
            const double v = std::clamp(param, 0, 100000) / 100000.0;
            const Color e = c.expanded;
            const int n = c.components++;
            if (isGraySpace(e.space())) {
                c.expanded = n == 0 ? Color::calibratedWhite(v, 1) : n == 1 ? Color::calibratedWhite(e.component(0), v) : e;
            } else {
                double comp[4] = {e.component(0), e.component(1), e.component(2), e.component(3)};
                if (n < 4)
                    comp[n] = v;
                c.expanded = Color::rgb(e.space(), comp[0], comp[1], comp[2], comp[3]);
            }
            return true;
        }
        default: return true;
        }
    }
    if (dest == Dest::ListTable) {
        switch (w) {
        case Word::ListId: if (!m_lists.empty()) m_lists.back().id = param; return true;
        case Word::LevelNfc:
            if (!m_lists.empty() && !m_lists.back().levels.empty()) m_lists.back().levels.back().format = param;
            return true;
        case Word::LevelStartAt:
            if (!m_lists.empty() && !m_lists.back().levels.empty()) m_lists.back().levels.back().startAt = param;
            return true;
        default: return true;
        }
    }
    if (dest == Dest::ListOverrideTable) {
        if (w == Word::ListId)
            m_overrideListId = param;
        else if (w == Word::Ls && int(m_listOverrides.size()) < m_limits.maxTableEntries)
            m_listOverrides[param] = m_overrideListId;
        return true;
    }
    if (dest == Dest::AttachmentName) {
        if (w == Word::Width)
            m_sinks.back().width = std::max(param, 0);
        else if (w == Word::Height)
            m_sinks.back().height = std::max(param, 0);
        return true;
    }

    // --- characters written as control words
    switch (w) {
    case Word::Par: case Word::Sect: case Word::Row:
        emitChar(u'\n');
        endParagraph();
        return true;
    case Word::Line: emitChar(0x2028); return true;
    case Word::Page: emitChar(0x000C); return true;
    case Word::Tab: case Word::Cell: emitChar(u'\t'); return true;
    case Word::EmDash: emitChar(0x2014); return true;
    case Word::EnDash: emitChar(0x2013); return true;
    case Word::EmSpace: emitChar(0x2003); return true;
    case Word::EnSpace: emitChar(0x2002); return true;
    case Word::QmSpace: emitChar(0x2005); return true;
    case Word::Bullet: emitChar(0x2022); return true;
    case Word::LQuote: emitChar(0x2018); return true;
    case Word::RQuote: emitChar(0x2019); return true;
    case Word::LDblQuote: emitChar(0x201C); return true;
    case Word::RDblQuote: emitChar(0x201D); return true;
    case Word::Zwj: emitChar(0x200D); return true;
    case Word::Zwnj: emitChar(0x200C); return true;
    case Word::LtrMark: emitChar(0x200E); return true;
    case Word::RtlMark: emitChar(0x200F); return true;
    default: break;
    }

    // --- character formatting
    switch (w) {
    case Word::Plain: {
        CharState &c = charState();
        const int link = c.link;
        c = CharState{};
        c.link = link;
        top().codePage = pageForFont(-1);
        return true;
    }
    case Word::F:
        charState().font = param;
        top().codePage = pageForFont(param);
        return true;
    case Word::Fs: charState().sizeMilli = std::clamp(param, 1, 32767) * 500; return true;
    case Word::FsMilli: charState().sizeMilli = std::clamp(param, 500, 16383500); return true;
    case Word::B: charState().bold = on != 0; return true;
    case Word::I: charState().italic = on != 0; return true;
    case Word::Ul: charState().underline = on ? LineStyle::Single : 0; return true;
    case Word::UlNone: charState().underline = 0; return true;
    case Word::UlD: charState().underline = LineStyle::Single | LineStyle::PatternDot; return true;
    case Word::UlDash: charState().underline = LineStyle::Single | LineStyle::PatternDash; return true;
    case Word::UlDashD: charState().underline = LineStyle::Single | LineStyle::PatternDashDot; return true;
    case Word::UlDashDD: charState().underline = LineStyle::Single | LineStyle::PatternDashDotDot; return true;
    case Word::UlDb: charState().underline = on ? LineStyle::Double : 0; return true;
    case Word::UlTh: charState().underline = on ? LineStyle::Thick : 0; return true;
    case Word::UlW: charState().underline = on ? LineStyle::Single | LineStyle::ByWord : 0; return true;
    case Word::UlWave: charState().underline = on ? LineStyle::Single : 0; return true;
    case Word::UlStyle: charState().underline = param & 0xffff; return true;
    case Word::UlC: charState().underlineColor = param; return true;
    case Word::Strike: charState().strike = on ? LineStyle::Single : 0; return true;
    case Word::StrikeD: {
        CharState &c = charState();
        if (on)
            c.strike = LineStyle::Double;
        else if (c.strike == LineStyle::Double)
            c.strike = 0;
        return true;
    }
    case Word::StrikeStyle: charState().strike = param & 0xffff; return true;
    case Word::StrikeC: charState().strikeColor = param; return true;
    case Word::Cf: charState().foreground = param; return true;
    case Word::Cb: case Word::Highlight: case Word::ChCbPat: charState().background = param; return true;
    case Word::Super: charState().superscript = 1; return true;
    case Word::Sub: charState().superscript = -1; return true;
    case Word::NoSupersub: charState().superscript = 0; return true;
    case Word::Up: charState().baselineHalfPoints = hasParam ? param : 6; return true;
    case Word::Dn: charState().baselineHalfPoints = -(hasParam ? param : 6); return true;
    case Word::Kerning:
        if (hasParam && param == 0) {
            CharState &c = charState();
            c.kernSet = false;
            c.expandTwips = 0;
        }
        return true;
    case Word::Expnd: { CharState &c = charState(); c.kernSet = true; c.expandTwips = param * 5; return true; }
    case Word::ExpndTw: { CharState &c = charState(); c.kernSet = true; c.expandTwips = param; return true; }
    case Word::CocoaLigature: charState().ligature = param; return true;
    case Word::Obliqueness: charState().obliqueness = param; return true;
    case Word::Expansion: charState().expansion = param; return true;
    case Word::Shad: charState().shadow = on != 0; return true;
    case Word::ShadX: charState().shadowX = param; return true;
    case Word::ShadY: charState().shadowY = param; return true;
    case Word::ShadR: charState().shadowRadius = param; return true;
    case Word::Outl: charState().outline = on != 0; return true;
    case Word::StrokeWidth: { CharState &c = charState(); c.strokeSet = true; c.strokeWidth = param; return true; }
    case Word::StrokeC: charState().strokeColor = param; return true;
    default: break;
    }

    // --- paragraph formatting
    switch (w) {
    case Word::Pard:
        top().para = m_defaultPara;
        m_dirty = true;
        return true;
    case Word::Ql: mutablePara().style.alignment = TextAlignment::Left; return true;
    case Word::Qr: mutablePara().style.alignment = TextAlignment::Right; return true;
    case Word::Qc: mutablePara().style.alignment = TextAlignment::Center; return true;
    case Word::Qj: mutablePara().style.alignment = TextAlignment::Justified; return true;
    case Word::QNatural: mutablePara().style.alignment = TextAlignment::Natural; return true;
    case Word::Fi: mutablePara().firstTwips = param; return true;
    case Word::Li: mutablePara().leftTwips = param; return true;
    case Word::Ri: mutablePara().rightTwips = param; return true;
    case Word::Sb: mutablePara().style.paragraphSpacingBefore = param / twipsPerPoint; return true;
    case Word::Sa: mutablePara().style.paragraphSpacing = param / twipsPerPoint; return true;
    case Word::Sl: mutablePara().lineSpacing = param; return true;
    case Word::SlMult: mutablePara().lineMultiple = param; return true;
    case Word::SlLeading: mutablePara().style.lineSpacing = param / twipsPerPoint; return true;
    case Word::SlMaximum: mutablePara().style.maximumLineHeight = param / twipsPerPoint; return true;
    case Word::SlMinimum: mutablePara().style.minimumLineHeight = param / twipsPerPoint; return true;
    case Word::Tx:
        if (top().para->style.tabStops.size() < 256)
            applyTab(param);
        return true;
    case Word::Tqr: mutablePara().nextTab = TextTab::Kind::Right; return true;
    case Word::Tqc: mutablePara().nextTab = TextTab::Kind::Center; return true;
    case Word::Tqdec: mutablePara().nextTab = TextTab::Kind::Decimal; return true;
    case Word::ParDefTab: mutablePara().style.defaultTabInterval = param / twipsPerPoint; return true;
    case Word::ParDirNatural: mutablePara().style.baseWritingDirection = WritingDirection::Natural; return true;
    case Word::LtrPar: mutablePara().style.baseWritingDirection = WritingDirection::LeftToRight; return true;
    case Word::RtlPar: mutablePara().style.baseWritingDirection = WritingDirection::RightToLeft; return true;
    case Word::Ls: mutablePara().list = param; return true;
    case Word::Ilvl: mutablePara().listLevel = param; return true;
    default: break;
    }
    return true;
}

} // namespace

std::optional<RichTextDocument> readRtf(const QByteArray &data, const RtfReadOptions &options, QString *error)
{
    Reader reader(data, options);
    return reader.read(error);
}

} // namespace platform
