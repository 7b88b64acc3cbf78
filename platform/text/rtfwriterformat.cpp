// SPDX-License-Identifier: GPL-3.0-or-later
// The writer's commands: lists, the document groups, page settings, paragraph and character
// formatting, attachments.

#include "platform/text/rtfwriterstate.h"

#include "platform/text/codepage.h"

#include <QBuffer>
#include <QImageReader>

namespace platform::rtf {

// Turns document attributes, paragraph styles and character attributes into RTF control words
// appended to the writer's output. Lists are declared by position: the list and override tables
// number them from 1, and the \ls of a paragraph line has to name the same number. Character
// formatting goes out as a difference against m_w, the state last written, so a word that is
// written must also be recorded there or later runs come out wrong. List markers count through
// m_itemNumbers and so depend on paragraphs arriving in document order.
void Writer::listTables()
{
    if (m_lists.empty())
        return;
    raw("{\\*\\listtable");
    // Runs on across the lists, so no two levels in the document share a template id: two lists of
    // three levels get 1 to 3 and 4 to 6.
    int templateId = 1;
    for (size_t i = 0; i < m_lists.size(); ++i) {
        raw("{\\list\\listtemplateid");
        number(qint64(i + 1));
        raw("\\listhybrid");
        const auto &levels = m_lists[i].levels;
        for (size_t level = 0; level < levels.size(); ++level) {
            const TextList &l = levels[level];
            // 23 is what listFormatNumber returns for a format it does not know, and it selects
            // the bullet branch below.
            const int nfc = listFormatNumber(l);
            raw("{\\listlevel");
            word("levelnfc", nfc);
            word("levelnfcn", nfc);
            raw("\\leveljc0\\leveljcn0\\levelfollow0");
            word("levelstartat", l.startingItemNumber);
            // The braces of a format such as {decimal} are literal text here, so the format has to
            // go through text(); raw() would open a group.
            raw("\\levelspace360\\levelindent0{\\*\\levelmarker ");
            text(l.markerFormat);
            raw("}{\\leveltext");
            word("leveltemplateid", templateId++);
            if (nfc == 23) {
                // The level text starts with its length as one byte. A bullet is a single
                // character with no number in it, so levelnumbers stays empty.
                hexByte(1);
                text(l.marker(1));
                raw(";}{\\levelnumbers;}");
            } else {
                // Each format number other than 23 comes from a complete "{name}", so both braces
                // are found here. "({decimal})" gives the prefix "(" and the suffix ")".
                const qsizetype open = l.markerFormat.indexOf(u'{');
                const qsizetype close = l.markerFormat.indexOf(u'}', open);
                const QString prefix = l.markerFormat.left(open);
                const QString suffix = close < 0 ? QString() : l.markerFormat.mid(close + 1);
                // Prefix, one placeholder byte and suffix: "({decimal})" gives 1 + 1 + 1 = 3. The
                // length has a single byte, hence the limit of 255.
                hexByte(uchar(std::min<qsizetype>(prefix.size() + 1 + suffix.size(), 255)));
                text(prefix);
                // The placeholder is the zero-based level, which a reader replaces with that
                // level's number.
                hexByte(uchar(level));
                text(suffix);
                raw(";}{\\levelnumbers");
                // The position of the placeholder in the level text, counted from 1 and so just
                // past the prefix: 2 for "({decimal})".
                hexByte(uchar(std::min<qsizetype>(prefix.size() + 1, 255)));
                raw(";}");
            }
            // The first line hangs 360 twips (18 points) out from the text, and each level sits
            // 720 twips further in: level 0 at 720, level 2 at 2160.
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
    // One override per list, with the same number as listid and as ls, so \ls2 leads to the second
    // list.
    for (size_t i = 0; i < m_lists.size(); ++i) {
        raw("{\\listoverride");
        word("listid", qint64(i + 1));
        raw("\\listoverridecount0");
        word("ls", qint64(i + 1));
        raw("}");
    }
    raw("}\n");
}

// Writes the collected fields first and the document comment last. Fields with an empty keyword
// are skipped, so the group can come out with nothing in it.
void Writer::info()
{
    if (!m_attrs.comment && m_attrs.otherInfo.isEmpty())
        return;
    raw("{\\info\n");
    for (const InfoField &f : m_attrs.otherInfo) {
        // The comment is written below from m_attrs.comment; a doccomm field here would add a
        // second one.
        if (f.keyword.isEmpty() || f.keyword == "doccomm")
            continue;
        raw("{\\");
        // Only letters may form a control word; anything else could break the group.
        for (char c : f.keyword)
            if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                put(c);
        if (f.isRaw) {
            // A raw value is made of control words itself, such as \hr9\min30. Only ASCII letters,
            // digits, backslash and minus pass, so a brace in the value cannot unbalance the
            // group.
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

// The page colour is written as a filled shape without an outline, marked as the background. The
// alpha component is not written.
void Writer::background()
{
    if (!m_attrs.backgroundColor)
        return;
    const auto [r, g, b, a] = m_attrs.backgroundColor->rgba();
    // Blue goes in the high byte and red in the low one: pure red is 255, pure blue 16711680.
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
    // Without settings the page is A4 with margins of one inch. Paper size and side margins always
    // go out; 595 points become 11900 twips.
    const Size paper = m_attrs.paperSize.value_or(Size{595, 842});
    const EdgeInsets margins = m_attrs.margins.value_or(EdgeInsets{72, 72, 72, 72});
    word("paperw", twips(paper.width));
    word("paperh", twips(paper.height));
    word("margl", twips(margins.left));
    word("margr", twips(margins.right));
    // 1440 twips (72 points) is RTF's own default for the top and bottom margins, so the word can
    // be left out. The side margins have another default and are always written.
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

// \pard resets the paragraph to RTF's defaults, so a property at its default can be left out and
// nothing has to be remembered from the paragraph before, unlike in runAttributes.
void Writer::paragraphLine(const ParagraphStyle &s)
{
    word("pard");
    for (const TextTab &tab : s.tabStops) {
        // The kind applies to the \tx that follows, so it must come first. A left tab has no word
        // of its own.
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
    // The tests are made on rounded twips: an indent of 0.02 points is 0.4 twips and writes
    // nothing.
    if (twips(s.headIndent))
        word("li", twips(s.headIndent));
    // \fi is relative to \li: a head indent of 36 points and a first line at 18 give
    // \li720\fi-360.
    if (twips(s.firstLineHeadIndent) != twips(s.headIndent))
        word("fi", qint64(twips(s.firstLineHeadIndent)) - twips(s.headIndent));
    // \ri measures inwards from the right margin, so only a negative tail indent has a
    // counterpart: -10 points gives \ri200.
    if (s.tailIndent < 0 && twips(-s.tailIndent))
        word("ri", twips(-s.tailIndent));
    if (twips(s.paragraphSpacingBefore))
        word("sb", twips(s.paragraphSpacingBefore));
    if (twips(s.paragraphSpacing))
        word("sa", twips(s.paragraphSpacing));
    // With \slmult1 the value of \sl is a multiple of single spacing, where 240 is one line: 1.5
    // gives \sl360.
    if (s.lineHeightMultiple > 0) {
        word("sl", scaled(s.lineHeightMultiple, 240));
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
        // Levels count from 0 and RTF has nine of them, so a paragraph in ten nested lists is
        // still written at level 8.
        word("ilvl", std::min<qsizetype>(s.textLists.size(), 9) - 1);
    }
    raw("\n");
}

// Writes the marker as plain text, for readers that do not use the list tables. The counting
// happens here, so a second call for the same paragraph would skip a number.
void Writer::listMarker(const ParagraphStyle &s)
{
    if (s.textLists.isEmpty())
        return;
    const int list = listIndex(s.textLists);
    // The map is ordered by list and then level, so the deeper levels of this list lie in one
    // stretch beginning at level + 1.
    const int level = int(std::min<qsizetype>(s.textLists.size(), 9) - 1);
    // Deeper levels start again under each new item of a shallower one.
    for (auto it = m_itemNumbers.lower_bound({list, level + 1}); it != m_itemNumbers.end() && it->first.first == list;)
        it = m_itemNumbers.erase(it);
    const TextList &l = s.textLists.at(level);
    // The first item takes the starting number and later ones count up from the stored value: a
    // start of 3 gives 3, 4, 5. Once a shallower item has erased the entry, the count begins at 3
    // again.
    auto [it, fresh] = m_itemNumbers.try_emplace({list, level}, l.startingItemNumber);
    if (!fresh)
        ++it->second;
    raw("{\\listtext\t");
    text(l.marker(it->second));
    raw("\t}");
}

// Writes only the attributes that differ from m_w. An absent attribute counts as its neutral
// value, so a run without an underline after an underlined one still writes the word that ends it.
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
            // \fs counts half points: 12.5 points is 12500 here and gives \fs25. A size between,
            // such as 12.3, goes out as \fsmilli12300.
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

    // Taken after the font words, which end with a space of their own.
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
        // A combination without a word of its own keeps its whole mask: thick with dots is written
        // as 258.
        default: word("ulstyle", ul); break;
        }
        m_w.underline = ul;
    }
    // The colour is compared only while there is an underline. A change on plain text is held back
    // until an underlined run needs it.
    if (ul) {
        const int ulc = colorIndex(a.underlineColor);
        if (ulc != m_w.underlineColor)
            word("ulc", m_w.underlineColor = ulc);
    }
    const int st = a.strikethroughStyle.value_or(0);
    if (st != m_w.strike) {
        // Single and double strikes are separate switches in RTF, so ending the line clears both.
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
    const int base = scaled(a.baselineOffset.value_or(0), 2);
    if (base != m_w.baseline) {
        if (base >= 0)
            word("up", base);
        else
            word("dn", -base);
        m_w.baseline = base;
    }
    // A kern that rounds to zero twips is treated like an absent one.
    const bool kern = a.kern && twips(*a.kern) != 0;
    const int kernTwips = kern ? twips(*a.kern) : 0;
    if (kern != m_w.kern || kernTwips != m_w.kernTwips) {
        if (kern) {
            word("kerning1");
            // \expnd counts quarter points and \expndtw twips, five to one: 1 point gives
            // \expnd4\expndtw20.
            word("expnd", std::lround(kernTwips / 5.0));
            word("expndtw", kernTwips);
        } else {
            word("kerning0");
        }
        m_w.kern = kern;
        m_w.kernTwips = kernTwips;
    }
    // -1 stands for an absent attribute and is kept apart from an explicit 0. Going back to absent
    // writes 1, the standard ligatures.
    const int lig = a.ligature.value_or(-1);
    if (lig != m_w.ligature) {
        word("CocoaLigature", lig < 0 ? 1 : lig);
        m_w.ligature = lig;
    }
    const int obl = a.obliqueness ? scaled(*a.obliqueness, 1000) : 0;
    if (obl != m_w.obliqueness)
        word("obliqueness", m_w.obliqueness = obl);
    const int exp = a.expansion ? scaled(*a.expansion, 1000) : 0;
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
        // The sign is kept in the width: 3 gives \outl\strokewidth60, while -3, which fills as
        // well, gives \outl0\strokewidth-60.
        word(w > 0 ? "outl" : "outl0");
        word("strokewidth", scaled(w, 20));
        if (sc != m_w.strokeColor || a.strokeWidth != m_w.strokeWidth) {
            raw(" ");
            word("strokec", sc);
        }
        m_w.strokeWidth = a.strokeWidth;
        m_w.strokeColor = sc;
    }
    // The space ends the last control word. Without it, letters or digits at the start of the run
    // would be read as part of that word.
    if (position() != before)
        raw(" ");
}

// The file name comes from the caller's callback; with no callback or an empty name nothing is
// written for the attachment.
void Writer::attachment(const TextAttachment &att, qsizetype index)
{
    const QString name = m_options.attachmentFileName ? m_options.attachmentFileName(att, index) : QString();
    if (name.isEmpty())
        return;
    Size size = att.bounds().value_or(Size{});
    // Stored bounds win. Otherwise the picture is asked for its size, with one pixel taken as one
    // point, and if that fails too the size stays as Size{}.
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

} // namespace platform::rtf
