// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/rtfwriter.h"

#include "platform/text/rtfwriterstate.h"

namespace platform {

namespace rtf {

namespace {

// Whether the code point at `i` begins a list item's text.
bool beginsItemText(QStringView s, qsizetype i)
{
    char32_t c = s.at(i).unicode();
    // A surrogate pair is judged as one code point: D83D DE00 is tested as U+1F600. An unpaired
    // half is passed on by its own value. The index must lie inside the string.
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
    return TextList::beginsItemText(c);
}

} // namespace

// Gives the zero-based position in m_fonts, the N that header() writes as \fN. A negative
// m_lastFont means nothing is remembered yet; since fonts are only appended, a remembered index
// stays valid.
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
    // Only these three fields make an entry, so fonts that differ in size alone share one.
    const FontKey key{font.name, font.familyClass, font.charset};
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == key)
            return int(i);
    m_fonts.push_back(key);
    return int(m_fonts.size() - 1);
}

// Indexes start at 1, because entry 0 is the empty one that header() writes first: the first
// colour added gets 1.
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
    // No colour maps to the empty entry 0 and adds nothing to the table.
    if (!color)
        return 0;
    // A NaN never equals itself and would add a table entry on every lookup.
    for (int i = 0; i < color->componentCount(); ++i)
        if (!std::isfinite(color->component(i))) {
            // Non-finite components are replaced before the lookup, so the stored colour equals
            // itself and is found next time. A non-finite alpha becomes 1, which is opaque.
            const auto [r, g, b, a] = color->rgba();
            return addColor(Color::rgb(color->space(), finiteOr(r), finiteOr(g), finiteOr(b), finiteOr(a, 1)));
        }
    return addColor(*color);
}

// Gives a one-based list number, 0 for no list. Definitions only gain levels at their end, so one
// that matched a paragraph still matches later and one that was rejected stays rejected. That is
// why a repeated lookup returns the same number.
int Writer::listIndex(const QList<TextList> &lists)
{
    if (lists.isEmpty())
        return 0;
    // RTF lists have nine levels; deeper ones take no part in the comparison or the definition.
    const qsizetype count = std::min<qsizetype>(lists.size(), 9);
    for (size_t i = 0; i < m_lists.size(); ++i) {
        ListDef &def = m_lists[i];
        // One definition serves paragraphs whose levels agree wherever both have one; a level
        // that differs needs a list of its own, or it would read back as the other's.
        const qsizetype shared = std::min<qsizetype>(qsizetype(def.levels.size()), count);
        bool same = true;
        for (qsizetype level = 0; same && level < shared; ++level)
            same = def.levels[size_t(level)] == lists.at(level);
        if (!same)
            continue;
        // Levels the definition lacks are added in place. With a definition [A], a paragraph [A,
        // B] extends it to [A, B] under the same number; a later [A, C] differs at its second
        // level and gets a new definition.
        for (qsizetype level = qsizetype(def.levels.size()); level < count; ++level)
            def.levels.push_back(lists.at(level));
        return int(i + 1);
    }
    ListDef def;
    for (qsizetype level = 0; level < count; ++level)
        def.levels.push_back(lists.at(level));
    m_lists.push_back(std::move(def));
    return int(m_lists.size());
}

// The returned indexes are dropped: the calls matter for the entries they add. It has to register
// what the body will refer to, because the tables are written before the body and an entry added
// later would be missing from the output.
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
        // Comparing pointers merely saves lookups in neighbouring runs. An equal style at another
        // address is looked up again and finds the same list.
        if (a.paragraphStyle && a.paragraphStyle.get() != lastStyle) {
            lastStyle = a.paragraphStyle.get();
            listIndex(a.paragraphStyle->textLists);
        }
    }
    // A text without runs still needs a font 0 to refer to.
    if (m_fonts.empty())
        fontIndex(Font{});
}

void Writer::grow(qsizetype n)
{
    // Taken as an offset before resizing, since the buffer may move and the old pointers would
    // then dangle.
    const qsizetype used = m_p - m_begin;
    // Doubling keeps repeated growth cheap; the second term guarantees room for the request. With
    // size 4096, 4000 used and 500 wanted, the result is max(8192, 8596) = 8596.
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
    // Negated as unsigned, because the smallest qint64 has no positive counterpart. Digits are
    // then filled in from the end of the buffer: -42 stores '2', '4', '-'. The longest result has
    // 20 characters.
    quint64 v = negative ? quint64(0) - quint64(n) : quint64(n);
    // Testing after the first digit lets 0 come out as "0".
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
    // High half first: 0xE9 gives 14 and 9, so \'e9.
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
            // One reservation covers the whole stretch, which is what allows the loop below to
            // write without checking for room.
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
            // Reached by U+0080 to U+009F, by everything above U+00FF, and by Latin-1 letters
            // while hexIsLatin1 is off. Surrogate halves come one at a time: U+1F600 is written as
            // 55357 and then 56832.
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
    // The outermost group opened here stays open until write() adds the last brace.
    raw("{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl");
    // Indexed by the value of familyClass, so the order must follow that enumeration.
    static const char *classes[] = {"fnil", "froman", "fswiss", "fmodern", "fscript", "fdecor", "ftech", "fbidi"};
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        const FontKey &f = m_fonts[i];
        word("f", qint64(i));
        word(classes[int(f.familyClass)]);
        word("fcharset", f.charset);
        raw(" ");
        m_w.hexIsLatin1 = false;
        // A ';' would end the entry: it goes as \'3b, which readers take as part of the name.
        for (const QStringView part : QStringView(f.name).split(u';')) {
            // Only the first part starts where the name starts, so each later part is preceded by
            // the separator: "A;B" gives A\'3bB.
            if (part.data() != f.name.data())
                hexByte(';');
            text(part);
        }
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
        // A colour that the plain table can express gets an empty entry here rather than none, so
        // that both tables keep the same numbering.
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

void Writer::body()
{
    const QString &s = m_text.string();
    const auto &runs = m_text.runs();
    const ParagraphStyle defaultStyle;
    std::optional<ParagraphStyle> current;
    std::optional<QString> openLink;
    // The formatting state from just before the link's group was opened. Closing a group makes a
    // reader drop what was set inside it, so closeLink puts this state back into m_w.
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
    // The second condition lets an empty text through once, so its paragraph style and attributes
    // are still written; the break below then leaves the loop.
    while (paragraphStart < s.size() || (paragraphStart == 0 && s.isEmpty())) {
        qsizetype paragraphEnd = s.indexOf(u'\n', paragraphStart);
        // The line feed belongs to its paragraph: "ab\ncd" splits into 0 to 3 and 3 to 5. A final
        // line feed starts no further paragraph.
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
        // The marker takes the font of the item's text, else of its separator.
        const TextAttributes *markerAttributes = nullptr;
        if (!markerDone) {
            qsizetype i = paragraphStart;
            while (i < paragraphEnd && !beginsItemText(s, i))
                ++i;
            // Nothing in the paragraph begins item text, so step back onto its line feed and use
            // those attributes. Without a line feed the pointer stays null and the first run's
            // attributes serve instead.
            if (i == paragraphEnd && paragraphEnd > paragraphStart && s.at(paragraphEnd - 1) == u'\n')
                --i;
            if (i < paragraphEnd)
                markerAttributes = m_text.attributesPointerAt(i).get();
        }
        if (s.isEmpty()) {
            runAttributes(*first);
            break;
        }

        qsizetype pos = paragraphStart;
        while (pos < paragraphEnd) {
            // Runs must be in order and cover the text without gaps. The index only moves forward
            // and is kept between paragraphs, so the runs are walked once.
            while (runs.at(runIndex).start + runs.at(runIndex).length <= pos)
                ++runIndex;
            const auto &run = runs.at(runIndex);
            // A run may span paragraphs and is then written in pieces: one covering all of
            // "ab\ncd" gives 0 to 3 and 3 to 5.
            const qsizetype pieceEnd = std::min(paragraphEnd, run.start + run.length);
            const TextAttributes &a = *run.attributes;
            // Neighbouring runs with the same link share one field; a change closes the old field
            // before another opens, so fields never nest.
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
            // Done after the link check, so the marker of an item that starts with a link lies
            // inside the field.
            if (!markerDone) {
                runAttributes(markerAttributes ? *markerAttributes : a);
                listMarker(style);
                markerDone = true;
            }
            runAttributes(a);
            if (a.attachment) {
                // Only the placeholder character stands for the attachment; other characters in
                // the same run are written as text.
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
    // A link that reaches the end of the text is closed before write() closes the document.
    closeLink();
}

QByteArray Writer::write()
{
    // A first guess that spares most regrowth: 1000 characters in 10 runs ask for 1000 + 250 + 480
    // = 1730 bytes.
    grow(m_text.length() + m_text.length() / 4 + m_text.runs().size() * 48);
    collectTables();
    header();
    listTables();
    info();
    background();
    pageSettings();
    body();
    raw("}");
    // Cuts off the unused capacity, which would otherwise end up in the file. The buffer is then
    // moved out, so a Writer serves for one document.
    m_out.resize(position());
    return std::move(m_out);
}

} // namespace rtf

QByteArray writeRtf(const AttributedString &text, const DocumentAttributes &attributes, const RtfWriteOptions &options)
{
    rtf::Writer writer(text, attributes, options);
    return writer.write();
}

} // namespace platform
