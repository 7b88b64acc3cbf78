// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/rtfreaderstate.h"

#include <initializer_list>
#include <utility>

namespace platform::rtf {

namespace {

// Filled by the compiler: no lookup tests a guard, and a word that cannot be packed stops the build.
class WordTable
{
public:
    // Open addressing with linear probing: a slot whose word is Unknown counts as free, so Unknown
    // itself must not be passed in, or the slot would still look free to the next call. Failures
    // are thrown, which constant evaluation cannot carry out, so they surface as build errors.
    constexpr void emplace(std::string_view name, Word word)
    {
        if (name.empty() || name.size() > PackedName::MaxLength)
            throw "a control word too long to pack";
        const PackedName key = PackedName::of(name);
        size_t i = key.slot<WordSlotBits>();
        while (entries[i].word != Word::Unknown) {
            // A repeated name returns before count is raised, so only distinct words weigh on the
            // fill limit below.
            if (entries[i].name == key)
                return; // the first meaning given wins
            // The mask wraps the probe from the last slot to the first, which works only while the
            // size is a power of two: with 1024 slots, 1023 + 1 = 1024, and 1024 & 1023 = 0.
            i = (i + 1) & (entries.size() - 1);
        }
        entries[i] = {key, word};
        // Keeps three quarters of the slots free, so the probe above always meets a free one and
        // ends. With 1024 slots, the 256th word passes (1024 > 1024 is false) and the 257th fails
        // (1028 > 1024).
        if (++count * 4 > entries.size())
            throw "the table of control words is too full";
    }

    WordSlots entries{};
    size_t count = 0;
};

constexpr WordTable table = [] {
    WordTable m;
    // Several spellings may share one Word and are then handled alike: qd counts as qj, lin as li,
    // nestcell as cell. This list goes in before the ones below, so a word named in two of them
    // would keep the meaning given here.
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
    // These all yield the same Word, so the value alone does not tell a title from an author; that
    // takes the name itself.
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

// The words of one to seven letters from the table above, and a multiplier that gives each a
// slot of its own: candidates from a fixed sequence until one fits (a few dozen tries at an
// eighth full).
constexpr TinyWordTable tinyTable = [] {
    // The letters must leave the second part and the top byte of the first part empty, because
    // that byte later holds the Word. "fonttbl" with seven letters qualifies, "colortbl" with
    // eight does not.
    const auto isTiny = [](const PackedName &n) { return n.part[1] == 0 && (n.part[0] >> 56) == 0; };
    // The fixed start makes the sequence of candidates, and so the chosen multiplier, the same in
    // every build from the same words.
    uint64_t state = 0;
    for (int attempt = 0; attempt < 100000; ++attempt) {
        // splitmix64
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // A new table for each try, so that slots filled under a rejected multiplier do not carry
        // over.
        TinyWordTable t;
        // The lowest bit is forced on to make the multiplier odd. Multiplying by an odd number
        // modulo 2^64 is reversible, so two different names never give the same product; they can
        // clash only in the top bits kept as the slot index.
        t.multiplier = (z ^ (z >> 31)) | 1;
        bool fits = true;
        for (const WordSlot &e : table.entries) {
            if (e.word == Word::Unknown || !isTiny(e.name))
                continue;
            // The shift keeps the top TinyWordBits bits, so the index stays below the matching
            // power of two: with 10 bits the shift is 54 and the index runs from 0 to 1023. The
            // low bits of the product would depend only on the low bits of the name.
            uint64_t &slot = t.entries[size_t((e.name.part[0] * t.multiplier) >> (64 - TinyWordBits))];
            // Zero can mean "free" because names are never empty. There is no probing here: a
            // single clash rejects the multiplier, so a name can only ever be in one slot.
            if (slot != 0) {
                fits = false;
                break;
            }
            // Letters in the low 56 bits, Word in the top 8. The Word's number must stay below
            // 256, as higher bits would be shifted out.
            slot = e.name.part[0] | uint64_t(e.word) << 56;
        }
        if (fits)
            return t;
    }
    throw "no multiplier gives each short control word a slot of its own";
}();

} // namespace

// External through their declarations in the header; filled before any code runs.
constinit const WordSlots wordSlots = table.entries;
// Holds a subset of the words in wordSlots with the same meanings, since it was built from that
// table's entries.
constinit const TinyWordTable tinyWords = tinyTable;

} // namespace platform::rtf
