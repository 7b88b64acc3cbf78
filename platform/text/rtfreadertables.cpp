// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's tables (fonts, colours, lists), the attributes it gives text, and the destinations
// whose text is not body text.

#include "platform/text/rtfreaderstate.h"
#include "platform/text/textlog.h"

namespace platform::rtf {

using codepage::CodePage;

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

// A font name as kept: no control characters, at most 256 characters, no outer white space.
static QString cleanFontName(const QString &name)
{
    QString out;
    out.reserve(std::min<qsizetype>(name.size(), 256));
    for (const QChar c : name)
        if (c.unicode() >= 0x20 && out.size() < 256)
            out.append(c);
    return out.trimmed();
}

void Reader::finishFontEntry()
{
    forgetAttributes();
    auto it = m_fonts.find(m_currentFont);
    m_currentFont = -1;
    if (it == m_fonts.end())
        return;
    decodeFontBytes(it->second);
    it->second.name = cleanFontName(it->second.name);
}

void Reader::finishColorEntry(bool expanded)
{
    forgetAttributes();
    if (!expanded) {
        if (int(m_colors.size()) < m_limits.maxTableEntries)
            m_colors.push_back(m_colorEntry);
        m_colorEntry = ColorEntry{};
        return;
    }
    // An empty expanded entry keeps the plain table's colour.
    if (m_expandedIndex < m_colors.size() && m_colorEntry.hasExpanded) {
        ColorEntry &target = m_colors[m_expandedIndex];
        target.hasExpanded = true;
        target.expanded = m_colorEntry.expanded;
        target.isAuto = false;
    }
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
    case 0x25AA: case 0x25A0: case 0x00A7: case 0xF0A7: list.markerFormat = QStringLiteral("{square}"); break;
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

size_t Reader::FormatHash::operator()(const AttributesPtr &a) const noexcept
{
    // A few members that tell formats apart, each hashed so that equal values hash alike.
    size_t h = a->link ? qHash(*a->link) : 0;
    if (a->font)
        h ^= qHash(a->font->name) * 31 + (size_t(std::llround(a->font->pointSize * 1000)) << 2)
            + size_t(a->font->bold) * 2 + size_t(a->font->italic);
    return h * 0x9E3779B97F4A7C15ull + bool(a->attachment);
}

const AttributesPtr &Reader::currentAttributes()
{
    if (!m_dirty && m_current)
        return *m_current;
    m_dirty = false;
    GroupState &g = top();
    const CharState &cs = g.chars;
    const auto style = resolveParagraph(*g.para);
    const AttributeKey key{cs, style.get()};
    if (const auto hit = m_cache.find(key); hit != m_cache.end())
        return *(m_current = &hit->second.attributes);

    auto t = std::make_shared<TextAttributes>();
    Font font;
    if (const FontEntry *e = fontEntry(cs.font)) {
        // Names are cleaned when their entry ends; one used before that (a font table word
        // inside the text) is cleaned here, so that a written name reads back the same.
        if (!e->name.isEmpty())
            font.name = cleanFontName(e->name);
        if (font.name.isEmpty())
            font.name = Font{}.name;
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

    // Different states can make the same format (\\f0 and a default font of 0): one set for each
    // format lets the text's runs be compared by pointer. Every set here is some run's, so the
    // runs bound the table.
    AttributesPtr shared = *m_formats.insert(std::move(t)).first;
    // A file that never repeats a format must not grow the table without bound.
    if (m_cache.size() >= 4096)
        m_cache.clear();
    return *(m_current = &m_cache.emplace(key, CachedAttributes{style, std::move(shared)}).first->second.attributes);
}

void Reader::emitAttachment(FileWrapper wrapper, std::optional<Size> bounds)
{
    if (m_stack.empty() || top().dest != Dest::Body)
        return;
    // Past the cap the file is refused whole: a note read without some of its attachments would
    // be written back without them.
    if (++m_attachments > m_limits.maxAttachments) {
        fail(QStringLiteral("more than %1 attachments").arg(m_limits.maxAttachments));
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

// The URL a field instruction links to, or nothing.
static QString linkOfInstruction(const QString &text)
{
    // HYPERLINK "url" with optional switches; \l "name" links inside the document.
    const QString inst = text.trimmed();
    if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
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
        return {};
    if (local)
        url.prepend(u'#');
    return url;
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
        // Notes repeat a link in many fields: the last instruction's link is kept.
        if (sink.text != m_lastInstruction) {
            m_lastInstructionUrl = linkOfInstruction(sink.text);
            m_lastInstruction = std::move(sink.text);
            m_lastInstructionLink = -1;
        }
        if (m_lastInstructionUrl.isEmpty())
            break;
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
            if (it->isField) {
                // One index per URL: runs of equal links then have equal states and share
                // their attributes.
                if (m_lastInstructionLink < 0) {
                    const auto [known, added] = m_linkIndex.try_emplace(m_lastInstructionUrl, int(m_links.size()));
                    if (added)
                        m_links.push_back(m_lastInstructionUrl);
                    m_lastInstructionLink = known->second;
                }
                it->fieldLink = m_lastInstructionLink;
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
            m_lists.back().levels.back().marker = sink.text;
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

} // namespace platform::rtf
