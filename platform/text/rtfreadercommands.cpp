// SPDX-License-Identifier: GPL-3.0-or-later
// What each control word does, by destination.

#include "platform/text/rtfreaderstate.h"

namespace platform::rtf {

// Handles one control word in stages whose order matters. The first switch changes destination,
// and the second covers words that work in whatever destination is current. The blocks after that
// belong to one table each and return for whatever word reaches them, so a \b or \f inside a table
// cannot format the document. What is left is body text: characters first, then characterWord and
// paragraphWord. A word nobody claims is accepted without effect, while a false result comes from
// fail or from the helper whose result is passed on.
bool Reader::handleWord(Word w, std::string_view name, bool hasParam, int param)
{
    GroupState &g = top();
    const Dest dest = g.dest;
    const int on = hasParam ? param : 1;
    // A paragraph's list counts as known when its number is positive and the override table has an
    // entry for it. The paragraph state is read when the lambda is called, so an \ls earlier in
    // the same group is seen.
    auto knownList = [&]() {
        const ParaState &p = *top().para;
        return p.list > 0 && m_listOverrides.count(p.list);
    };

    switch (w) {
    // --- destinations
    case Word::FontTbl: setDest(Dest::FontTable); return true;
    // A new colour table replaces the colours read so far, and the half-built entry is reset so
    // that no component carries over into the first new colour.
    case Word::ColorTbl: setDest(Dest::ColorTable); m_colors.clear(); m_colorEntry = {}; return true;
    // Unlike \colortbl this leaves m_colors in place: it restarts the entry index at 0 and clears
    // the entry being built.
    case Word::ExpandedColorTbl:
        setDest(Dest::ExpandedColorTable);
        m_expandedIndex = 0;
        m_colorEntry = {};
        return true;
    case Word::ListTableDest: setDest(Dest::ListTable); return true;
    case Word::ListOverrideTableDest: setDest(Dest::ListOverrideTable); return true;
    case Word::List:
        // Outside the list table the word falls through to the later stages instead of opening a
        // list.
        if (dest == Dest::ListTable) {
            if (int(m_lists.size()) < m_limits.maxTableEntries)
                m_lists.push_back({});
            return true;
        }
        break;
    case Word::ListLevelDest:
        // A level needs a list to belong to, and a list keeps at most nine levels. The new level
        // goes on the last list, which is where the level words below look for it.
        if (dest == Dest::ListTable && !m_lists.empty() && m_lists.back().levels.size() < 9)
            m_lists.back().levels.push_back({});
        return true;
    case Word::LevelText:
        // Level text is collected just inside the list table; elsewhere the word is accepted and
        // the group keeps its destination.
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
        // Each override entry starts from id 0, so an \ls without its own \listid does not pick up
        // the id of the entry before it.
        m_overrideListId = 0;
        return true;
    case Word::ListText:
        // The marker of a list paragraph: a reader that knows the list makes its own.
        if (knownList()) {
            setDest(Dest::Skip);
            return skipGroup();
        }
        // With no known list the destination stays as it is, and the marker is read as ordinary
        // text. Dropping it here would lose the bullet or number, as no list would recreate it.
        return true;
    case Word::Info: setDest(Dest::Info); return true;
    case Word::DocComm: openSink(Dest::InfoText, "doccomm"); return true;
    case Word::InfoTextField:
        // The word itself becomes the sink's key, so one case serves a whole set of info fields.
        // Outside \info the same words are skipped with their group, which keeps their text out of
        // the body.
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
        // Marks the group that holds the field. \fldinst and \fldrslt sit in child groups and find
        // this flag through parentGroup().
        if (dest == Dest::Body)
            g.isField = true;
        return true;
    case Word::FldInst:
        // An instruction counts only directly under a group marked by \field; parentGroup() may be
        // null, so it is tested first.
        if (dest == Dest::Body && parentGroup() && parentGroup()->isField) {
            openSink(Dest::FieldInstruction);
            return true;
        }
        setDest(Dest::Skip);
        return skipGroup();
    case Word::FldRslt:
        // The link is read from the field group, so the instruction has to come before the result.
        // If it gave no link, fieldLink is negative and the result is read as plain text with its
        // formatting.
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
        // Accepted directly under the document group (depth 2), whatever the destination there, or
        // anywhere in body text.
        if (m_stack.size() == 2 || dest == Dest::Body) {
            setDest(Dest::Background);
            return true;
        }
        setDest(Dest::Skip);
        return skipGroup();
    case Word::Shp:
    case Word::ShpInst:
    case Word::Sp:
        // Inside the background these wrapper groups leave the destination alone, so the \sn and
        // \sv nested in them still find Dest::Background. Any other shape is skipped as a whole.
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
    // Zero and negative intervals are ignored, leaving the earlier value. Twips become points, so
    // \deftab720 gives 36.
    case Word::DefTab: if (param > 0) m_doc.attributes.defaultTabInterval = lengthParam(param) / twipsPerPoint; return true;
    case Word::PaperW:
    case Word::PaperH: {
        // Width and height arrive as separate words, so the first one fills in the other side from
        // 612 by 792 points. \paperw11900 alone gives 595 by 792.
        Size s = m_doc.attributes.paperSize.value_or(Size{612, 792});
        (w == Word::PaperW ? s.width : s.height) = lengthParam(param) / twipsPerPoint;
        m_doc.attributes.paperSize = s;
        return true;
    }
    case Word::MargL:
    case Word::MargR:
    case Word::MargT:
    case Word::MargB: {
        // As with the paper size, the first margin word sets the other three sides to 72 points,
        // one inch, until their own words arrive.
        EdgeInsets m = m_doc.attributes.margins.value_or(EdgeInsets{72, 72, 72, 72});
        const double v = lengthParam(param) / twipsPerPoint;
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
        (w == Word::ViewW ? s.width : s.height) = lengthParam(param) / twipsPerPoint;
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
        // A lead byte still waiting for its partner is dealt with first, so it cannot end up
        // behind this character or pair with a byte after it.
        flushLead();
        if (dest == Dest::FontTable || isTextDest(dest) || dest == Dest::AttachmentName)
            emitChar(v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t(0xFFFD));
        // Set even when the destination took no character, so the fallback text is passed over
        // there too.
        m_ucSkip = top().unicodeSkip;
        return true;
    }
    case Word::Bin: {
        // A missing or negative length counts as zero. The length is compared with the bytes left
        // before m_p moves, so the pointer is never advanced past m_end.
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
        // The font being described is looked up by number on each use and may be absent, so the
        // attribute words below test for null.
        auto entry = [&]() -> FontEntry * {
            auto it = m_fonts.find(m_currentFont);
            return it == m_fonts.end() ? nullptr : &it->second;
        };
        switch (w) {
        case Word::F:
            // The previous font has to be finished while m_currentFont still names it. A number
            // already in the table may be defined again even when the table is full, and starts
            // from a blank entry; a new number needs room.
            finishFontEntry();
            if (m_fonts.count(param) || int(m_fonts.size()) < m_limits.maxTableEntries) {
                m_currentFont = param;
                m_fonts[param] = FontEntry{};
            }
            return true;
        case Word::FNil: case Word::FRoman: case Word::FSwiss: case Word::FModern: case Word::FScript:
        case Word::FDecor: case Word::FTech: case Word::FBidi:
            // The class comes from the distance to FNil, so these Word values must stay adjacent
            // and in the same order as FontFamilyClass. Inserting or reordering either enum would
            // give fonts the wrong family.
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
        // Clearing isAuto even for a zero component is what tells an explicit black,
        // \red0\green0\blue0, from an entry that names no colour.
        case Word::Red: c.red = v8; c.isAuto = false; return true;
        case Word::Green: c.green = v8; c.isAuto = false; return true;
        case Word::Blue: c.blue = v8; c.isAuto = false; return true;
        // A colour space word starts the expanded colour afresh and sets the component count to 0,
        // so the \c words that follow fill it from the first component.
        case Word::CsGray: c.hasExpanded = true; c.components = 0; c.expanded = Color::calibratedWhite(0, 1); return true;
        case Word::CsGenericRgb: c.hasExpanded = true; c.components = 0; c.expanded = Color::genericRGB(0, 0, 0); return true;
        case Word::CsSrgb: c.hasExpanded = true; c.components = 0; c.expanded = Color::rgb(ColorSpace::SRGB, 0, 0, 0); return true;
        case Word::C: {
            // Without a colour space there is no telling what a component means, so a \c before
            // one is ignored.
            if (!c.hasExpanded)
                return true;
            // Components in 1/100000, alpha last.
            const double v = std::clamp(param, 0, 100000) / 100000.0;
            const Color e = c.expanded;
            // The count gives each \c its place. After \cssrgb, \c100000\c50000\c0\c80000 sets red
            // 1.0, green 0.5, blue 0 and alpha 0.8. Grey takes two values, white and then alpha;
            // extra components leave the colour unchanged in both cases.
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
    // Words here describe the list or level added last, so each must follow its \list or
    // \listlevel. The checks cover words that arrive before any list or level exists.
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
    // The id is remembered until \ls arrives, so \listid must come first: \listid7\ls2 maps list
    // number 2 to list 7. Once the table is full no mapping is stored, not even a new one for a
    // number already there.
    if (dest == Dest::ListOverrideTable) {
        if (w == Word::ListId)
            m_overrideListId = param;
        else if (w == Word::Ls && int(m_listOverrides.size()) < m_limits.maxTableEntries)
            m_listOverrides[param] = m_overrideListId;
        return true;
    }
    // The sizes go on the sink that \NeXTGraphic opened, to stay with the name being collected.
    // Other words are ignored, so formatting cannot get into a file name.
    if (dest == Dest::AttachmentName) {
        if (w == Word::Width)
            m_sinks.back().width = std::clamp(param, 0, 1 << 24);
        else if (w == Word::Height)
            m_sinks.back().height = std::clamp(param, 0, 1 << 24);
        return true;
    }

    // --- characters written as control words
    switch (w) {
    case Word::Par: case Word::Sect: case Word::Row:
        // The newline goes out before endParagraph, so it belongs to the paragraph it ends. A
        // table row ends the same way and \cell gives a tab, so a row with cells a and b reads as
        // a, tab, b, tab, newline.
        emitChar(u'\n');
        endParagraph();
        return true;
    // A line separator breaks the line inside the paragraph, so endParagraph is not called and the
    // paragraph formatting runs on.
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

    if (isCharacterWord(w))
        return characterWord(w, hasParam, param);
    if (isParagraphWord(w))
        return paragraphWord(w, param);
    return true;
}

// Applies a character word to the current group's state. Nothing is emitted here; the change takes
// effect through the dirty flag for the text that follows. A word without a parameter switches its
// property on, and 0 switches it off, as in \b and \b0.
bool Reader::characterWord(Word w, bool hasParam, int param)
{
    const int on = hasParam ? param : 1;
    // Change character state through this helper: it raises m_dirty along with handing out the
    // state, and a direct write would leave the change unannounced.
    auto charState = [&]() -> CharState & {
        m_dirty = true;
        return top().chars;
    };
    switch (w) {
    case Word::Plain: {
        CharState &c = charState();
        // The link comes from the enclosing field, not from formatting, so it outlives the reset.
        // Otherwise a \plain inside \fldrslt would cut the link off from its text.
        const int link = c.link;
        c = CharState{};
        c.link = link;
        // The reset also drops the chosen font, so the code page is looked up again with -1 in
        // place of a font number.
        top().codePage = pageForFont(-1);
        return true;
    }
    case Word::F:
        charState().font = param;
        // The code page has to change together with the font, since bytes written after \f are
        // decoded by the new font's page.
        top().codePage = pageForFont(param);
        return true;
    // Half-points become thousandths of a point, so \fs24 is stored as 12000. The bounds match
    // those of the next word: 1 gives 500 and 32767 gives 16383500.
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
    // A wavy underline is kept as a plain single one.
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
    // Three words share one background field, so the last one read wins.
    case Word::Cb: case Word::Highlight: case Word::ChCbPat: charState().background = param; return true;
    case Word::Super: charState().superscript = 1; return true;
    case Word::Sub: charState().superscript = -1; return true;
    case Word::NoSupersub: charState().superscript = 0; return true;
    case Word::Up: charState().baselineHalfPoints = hasParam ? lengthParam(param) : 6; return true;
    case Word::Dn: charState().baselineHalfPoints = -(hasParam ? lengthParam(param) : 6); return true;
    case Word::Kerning:
        // Only an explicit \kerning0 acts, taking back any spacing set before. That differs from
        // \expndtw0, which leaves kernSet true with a spacing of zero.
        if (hasParam && param == 0) {
            CharState &c = charState();
            c.kernSet = false;
            c.expandTwips = 0;
        }
        return true;
    // The parameter is in quarter-points, five twips each: \expnd4 gives 20 twips, or one point.
    // \expndtw fills the same field directly in twips, so when a file has both, the later one
    // counts.
    case Word::Expnd: { CharState &c = charState(); c.kernSet = true; c.expandTwips = lengthParam(lengthParam(param) * 5); return true; }
    case Word::ExpndTw: { CharState &c = charState(); c.kernSet = true; c.expandTwips = lengthParam(param); return true; }
    case Word::CocoaLigature: charState().ligature = param; return true;
    case Word::Obliqueness: charState().obliqueness = lengthParam(param); return true;
    case Word::Expansion: charState().expansion = lengthParam(param); return true;
    case Word::Shad: charState().shadow = on != 0; return true;
    case Word::ShadX: charState().shadowX = lengthParam(param); return true;
    case Word::ShadY: charState().shadowY = lengthParam(param); return true;
    case Word::ShadR: charState().shadowRadius = lengthParam(param); return true;
    case Word::Outl: charState().outline = on != 0; return true;
    // strokeSet records that a width was given, so a width of 0 can be told from none.
    case Word::StrokeWidth: { CharState &c = charState(); c.strokeSet = true; c.strokeWidth = lengthParam(param); return true; }
    case Word::StrokeC: charState().strokeColor = param; return true;
    default: break;
    }

    return true;
}

// Applies a paragraph word to the current group. Changes go through mutablePara(), because after
// \pard the group points at m_defaultPara, which must keep its default values.
bool Reader::paragraphWord(Word w, int param)
{
    switch (w) {
    case Word::Pard:
        // The old state is released while the group still points at it; after the next line that
        // pointer would be gone.
        releasePara(top());
        top().para = &m_defaultPara;
        m_dirty = true;
        return true;
    case Word::Ql: mutablePara().style.alignment = TextAlignment::Left; return true;
    case Word::Qr: mutablePara().style.alignment = TextAlignment::Right; return true;
    case Word::Qc: mutablePara().style.alignment = TextAlignment::Center; return true;
    case Word::Qj: mutablePara().style.alignment = TextAlignment::Justified; return true;
    case Word::QNatural: mutablePara().style.alignment = TextAlignment::Natural; return true;
    case Word::Fi: mutablePara().firstTwips = lengthParam(param); return true;
    case Word::Li: mutablePara().leftTwips = lengthParam(param); return true;
    case Word::Ri:
        // A negative right indent (into the margin) has no tail indent to stand for it.
        mutablePara().rightTwips = std::clamp(param, 0, 1 << 24);
        return true;
    case Word::Sb: mutablePara().style.paragraphSpacingBefore = lengthParam(param) / twipsPerPoint; return true;
    case Word::Sa: mutablePara().style.paragraphSpacing = lengthParam(param) / twipsPerPoint; return true;
    // Stored as a length and not converted to points like the spacing words around it, because RTF
    // gives \sl its meaning together with \slmult, which is a separate word.
    case Word::Sl: mutablePara().lineSpacing = lengthParam(param); return true;
    case Word::SlMult: mutablePara().lineMultiple = param; return true;
    case Word::SlLeading: mutablePara().style.lineSpacing = lengthParam(param) / twipsPerPoint; return true;
    case Word::SlMaximum: mutablePara().style.maximumLineHeight = lengthParam(param) / twipsPerPoint; return true;
    case Word::SlMinimum: mutablePara().style.minimumLineHeight = lengthParam(param) / twipsPerPoint; return true;
    case Word::Tx:
        // A paragraph holds at most 256 tab stops. The count is read through top().para, so a
        // refused tab does not ask for a writable state.
        if (top().para->style.tabStops.size() < 256)
            applyTab(lengthParam(param));
        return true;
    // The kind is written before the position, as in \tqr\tx2880, so it is parked in nextTab for
    // the \tx that follows.
    case Word::Tqr: mutablePara().nextTab = TextTab::Kind::Right; return true;
    case Word::Tqc: mutablePara().nextTab = TextTab::Kind::Center; return true;
    case Word::Tqdec: mutablePara().nextTab = TextTab::Kind::Decimal; return true;
    case Word::ParDefTab: mutablePara().style.defaultTabInterval = std::clamp(param, 0, 1 << 24) / twipsPerPoint; return true;
    case Word::ParDirNatural: mutablePara().style.baseWritingDirection = WritingDirection::Natural; return true;
    case Word::LtrPar: mutablePara().style.baseWritingDirection = WritingDirection::LeftToRight; return true;
    case Word::RtlPar: mutablePara().style.baseWritingDirection = WritingDirection::RightToLeft; return true;
    // The number is stored unchecked; knownList() in handleWord decides whether it names a list,
    // and so whether a \listtext marker is dropped or kept.
    case Word::Ls: mutablePara().list = param; return true;
    case Word::Ilvl: mutablePara().listLevel = param; return true;
    default: break;
    }
    return true;
}

} // namespace platform::rtf
