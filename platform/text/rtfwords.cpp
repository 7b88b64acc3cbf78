// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/rtfreaderstate.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace platform::rtf {

namespace {

// Open addressing over a power-of-two table with a short multiplicative hash: a control word
// costs one hash of a few bytes and, nearly always, one comparison. The table is filled once
// and at most a quarter full, so probes stay short and always end at an empty slot.
class WordTable
{
public:
    void emplace(std::string_view name, Word word)
    {
        size_t i = slotOf(name);
        while (!m_slots[i].name.empty()) {
            if (m_slots[i].name == name)
                return; // the first meaning given wins
            i = (i + 1) & (Size - 1);
        }
        m_slots[i] = {name, word};
    }

    [[nodiscard]] Word find(std::string_view name) const
    {
        for (size_t i = slotOf(name);; i = (i + 1) & (Size - 1)) {
            const Slot &s = m_slots[i];
            if (s.name.empty())
                return Word::Unknown;
            if (s.name.size() == name.size() && std::memcmp(s.name.data(), name.data(), name.size()) == 0)
                return s.word;
        }
    }

private:
    static constexpr size_t Size = 1024;
    struct Slot {
        std::string_view name;
        Word word = Word::Unknown;
    };

    static size_t slotOf(std::string_view name)
    {
        uint32_t h = uint32_t(name.size());
        for (const char c : name)
            h = (h ^ uchar(c)) * 0x01000193u;
        return (h ^ (h >> 15)) & (Size - 1);
    }

    std::array<Slot, Size> m_slots{};
};

} // namespace

Word lookupWord(std::string_view name)
{
    // The words of every run and every non-ASCII character skip the hash.
    switch (name.size()) {
    case 1:
        switch (name[0]) {
        case 'u': return Word::U;
        case 'f': return Word::F;
        case 'b': return Word::B;
        case 'i': return Word::I;
        default: break;
        }
        break;
    case 2:
        if (name == "uc") return Word::Uc;
        if (name == "cf") return Word::Cf;
        if (name == "fs") return Word::Fs;
        if (name == "cb") return Word::Cb;
        if (name == "ul") return Word::Ul;
        break;
    case 3:
        if (name == "par") return Word::Par;
        break;
    default:
        break;
    }
    static const WordTable words = [] {
        WordTable m;
        for (const auto &[w, word] : std::initializer_list<std::pair<std::string_view, Word>>{
            {"fonttbl", Word::FontTbl}, {"colortbl", Word::ColorTbl}, {"expandedcolortbl", Word::ExpandedColorTbl},
            {"listtable", Word::ListTableDest}, {"listoverridetable", Word::ListOverrideTableDest},
            {"list", Word::List}, {"listlevel", Word::ListLevelDest}, {"listoverride", Word::ListOverride},
            {"leveltext", Word::LevelText}, {"levelmarker", Word::LevelMarker},
            {"levelnumbers", Word::LevelNumbers}, {"listname", Word::ListName}, {"listtext", Word::ListText},
            {"info", Word::Info}, {"doccomm", Word::DocComm}, {"field", Word::Field}, {"fldinst", Word::FldInst},
            {"fldrslt", Word::FldRslt}, {"NeXTGraphic", Word::NeXTGraphic}, {"background", Word::Background},
            {"shp", Word::Shp}, {"shpinst", Word::ShpInst}, {"sp", Word::Sp}, {"sn", Word::Sn}, {"sv", Word::Sv},
            {"upr", Word::Upr}, {"ud", Word::Ud},
            {"rtf", Word::Rtf}, {"ansi", Word::Ansi}, {"mac", Word::Mac}, {"pc", Word::Pc}, {"pca", Word::Pca},
            {"ansicpg", Word::AnsiCpg}, {"deff", Word::Deff}, {"deftab", Word::DefTab}, {"paperw", Word::PaperW},
            {"paperh", Word::PaperH}, {"margl", Word::MargL}, {"margr", Word::MargR}, {"margt", Word::MargT},
            {"margb", Word::MargB}, {"vieww", Word::ViewW}, {"viewh", Word::ViewH}, {"viewkind", Word::ViewKind},
            {"viewscale", Word::ViewScale}, {"readonlydoc", Word::ReadOnlyDoc}, {"uc", Word::Uc}, {"u", Word::U},
            {"bin", Word::Bin},
            {"f", Word::F}, {"fnil", Word::FNil}, {"froman", Word::FRoman}, {"fswiss", Word::FSwiss},
            {"fmodern", Word::FModern}, {"fscript", Word::FScript}, {"fdecor", Word::FDecor}, {"ftech", Word::FTech},
            {"fbidi", Word::FBidi}, {"fcharset", Word::FCharset}, {"cpg", Word::Cpg},
            {"red", Word::Red}, {"green", Word::Green}, {"blue", Word::Blue}, {"csgray", Word::CsGray},
            {"csgenericrgb", Word::CsGenericRgb}, {"cssrgb", Word::CsSrgb}, {"c", Word::C},
            {"listid", Word::ListId}, {"ls", Word::Ls}, {"ilvl", Word::Ilvl}, {"levelnfc", Word::LevelNfc},
            {"levelstartat", Word::LevelStartAt},
            {"plain", Word::Plain}, {"b", Word::B}, {"i", Word::I}, {"ul", Word::Ul}, {"ulnone", Word::UlNone},
            {"uld", Word::UlD}, {"uldash", Word::UlDash}, {"uldashd", Word::UlDashD}, {"uldashdd", Word::UlDashDD},
            {"uldb", Word::UlDb}, {"ulth", Word::UlTh}, {"ulw", Word::UlW}, {"ulwave", Word::UlWave},
            {"ulstyle", Word::UlStyle}, {"ulc", Word::UlC}, {"strike", Word::Strike}, {"striked", Word::StrikeD},
            {"strikestyle", Word::StrikeStyle}, {"strikec", Word::StrikeC}, {"fs", Word::Fs},
            {"fsmilli", Word::FsMilli}, {"cf", Word::Cf}, {"cb", Word::Cb}, {"highlight", Word::Highlight},
            {"chcbpat", Word::ChCbPat}, {"super", Word::Super}, {"sub", Word::Sub}, {"nosupersub", Word::NoSupersub},
            {"up", Word::Up}, {"dn", Word::Dn}, {"kerning", Word::Kerning}, {"expnd", Word::Expnd},
            {"expndtw", Word::ExpndTw}, {"CocoaLigature", Word::CocoaLigature}, {"obliqueness", Word::Obliqueness},
            {"expansion", Word::Expansion}, {"shad", Word::Shad}, {"shadx", Word::ShadX}, {"shady", Word::ShadY},
            {"shadr", Word::ShadR}, {"outl", Word::Outl}, {"strokewidth", Word::StrokeWidth},
            {"strokec", Word::StrokeC},
            {"pard", Word::Pard}, {"ql", Word::Ql}, {"qr", Word::Qr}, {"qc", Word::Qc}, {"qj", Word::Qj},
            {"qd", Word::Qj}, {"qnatural", Word::QNatural}, {"fi", Word::Fi}, {"li", Word::Li}, {"lin", Word::Li},
            {"ri", Word::Ri}, {"rin", Word::Ri}, {"sb", Word::Sb}, {"sa", Word::Sa}, {"sl", Word::Sl},
            {"slmult", Word::SlMult}, {"slleading", Word::SlLeading}, {"slmaximum", Word::SlMaximum},
            {"slminimum", Word::SlMinimum}, {"tx", Word::Tx}, {"tqr", Word::Tqr}, {"tqc", Word::Tqc},
            {"tqdec", Word::Tqdec}, {"pardeftab", Word::ParDefTab}, {"pardirnatural", Word::ParDirNatural},
            {"ltrpar", Word::LtrPar}, {"rtlpar", Word::RtlPar},
            {"width", Word::Width}, {"height", Word::Height},
            {"par", Word::Par}, {"line", Word::Line}, {"tab", Word::Tab}, {"page", Word::Page},
            {"sect", Word::Sect}, {"cell", Word::Cell}, {"nestcell", Word::Cell}, {"row", Word::Row},
            {"nestrow", Word::Row}, {"emdash", Word::EmDash}, {"endash", Word::EnDash},
            {"emspace", Word::EmSpace}, {"enspace", Word::EnSpace}, {"qmspace", Word::QmSpace},
            {"bullet", Word::Bullet}, {"lquote", Word::LQuote}, {"rquote", Word::RQuote},
            {"ldblquote", Word::LDblQuote}, {"rdblquote", Word::RDblQuote}, {"zwj", Word::Zwj},
            {"zwnj", Word::Zwnj}, {"ltrmark", Word::LtrMark}, {"rtlmark", Word::RtlMark},
             })
            m.emplace(w, word);
        for (const char *w : {"title", "subject", "author", "manager", "company", "operator", "category",
                              "keywords", "hlinkbase", "comment"})
            m.emplace(w, Word::InfoTextField);
        for (const char *w : {"creatim", "revtim", "printim", "buptim"})
            m.emplace(w, Word::InfoTimeField);
        // Destinations whose text is not document text, \* or not.
        for (const char *w : {"filetbl", "stylesheet", "revtbl", "rsidtbl", "pict", "object", "header",
                              "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
                              "footnote", "annotation", "atnid", "atnauthor", "xe", "tc", "txe", "rxe",
                              "private", "pgdsctbl", "do", "nonshppict", "shppict", "shprslt", "pn",
                              "pntxta", "pntxtb", "xmlnstbl", "themedata", "colorschememapping",
                              "latentstyles", "datastore", "generator", "mmathPr", "fldtype", "datafield",
                              "bkmkstart", "bkmkend", "objdata", "result", "template", "userprops",
                              "docvar", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn",
                              "passwordhash", "wgrffmtfilter", "pgptbl", "listpicture", "panose", "falt",
                              "fname", "defchp", "defpap", "protusertbl", "nesttableprops"})
            m.emplace(w, Word::SkipDest);
        return m;
    }();
    return words.find(name);
}

} // namespace platform::rtf
