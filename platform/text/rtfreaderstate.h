// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Internal state of the RTF reader: what a group carries, the document tables, and the control
// words it knows. Not part of the public API.
//
// Named for what it holds: the family of the reader's state types.

#include "platform/text/codepage.h"
#include "platform/text/paragraphstyle.h"
#include "platform/text/rtflexer.h"
#include "platform/text/rtfreader.h"
#include "platform/text/textattributes.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::rtf {

/// Where the text of a group goes.
enum class Dest : uint8_t {
    Body,
    Skip,
    FontTable,
    ColorTable,
    ExpandedColorTable,
    ListTable,
    ListOverrideTable,
    Info,
    InfoText,     ///< \doccomm, \title ... (sink)
    InfoTime,     ///< \creatim ... (raw control words kept)
    FieldInstruction,
    AttachmentName, ///< {\NeXTGraphic NAME ...} (raw UTF-8 sink)
    LevelText,
    LevelMarker,
    Background,
    ShapeName,   ///< {\sn ...}
    ShapeValue,  ///< {\sv ...}
};

/// Character formatting of a group, as numbers from the file; turned into TextAttributes only when
/// text is emitted. Trivially copyable so that opening a group is cheap.
struct CharState {
    int font = -1;           ///< \f number, -1 for \deff
    int sizeMilli = 12000;   ///< 1/1000 point
    bool bold = false;
    bool italic = false;
    bool outline = false;
    bool strokeSet = false;
    bool shadow = false;
    bool kernSet = false;
    /// No padding anywhere, so that states compare as bytes.
    uint8_t unused[2] = {0, 0};
    int foreground = 0;      ///< colour table index, 0 is usually "auto"
    int background = 0;
    int underline = 0;       ///< LineStyle mask
    int underlineColor = 0;
    int strike = 0;
    int strikeColor = 0;
    int strokeWidth = 0;     ///< \strokewidth value
    int strokeColor = 0;
    int superscript = 0;
    int baselineHalfPoints = 0;
    int expandTwips = 0;
    int ligature = -1;
    int obliqueness = INT_MIN;
    int expansion = INT_MIN;
    int shadowX = 0;
    int shadowY = 0;
    int shadowRadius = 0;
    int link = -1;           ///< index into the reader's links

    // A run's attributes are found by its state at every run: one compare of the bytes.
    friend bool operator==(const CharState &a, const CharState &b) { return std::memcmp(&a, &b, sizeof(CharState)) == 0; }
};
static_assert(std::has_unique_object_representations_v<CharState>);

/// What a run's attributes are made from: its character state and its resolved paragraph style.
struct AttributeKey {
    CharState chars;
    const ParagraphStyle *style = nullptr;

    friend bool operator==(const AttributeKey &, const AttributeKey &) = default;
};

struct AttributeKeyHash {
    size_t operator()(const AttributeKey &k) const noexcept
    {
        const CharState &c = k.chars;
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(k.style));
        const auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x9E3779B97F4A7C15ull; h ^= h >> 29; };
        mix(uint64_t(uint32_t(c.font)) << 32 | uint32_t(c.sizeMilli));
        mix(uint64_t(c.bold) | uint64_t(c.italic) << 1 | uint64_t(c.outline) << 2 | uint64_t(c.strokeSet) << 3
            | uint64_t(c.shadow) << 4 | uint64_t(c.kernSet) << 5);
        for (const int v : {c.foreground, c.background, c.underline, c.underlineColor, c.strike, c.strikeColor,
                            c.strokeWidth, c.strokeColor, c.superscript, c.baselineHalfPoints, c.expandTwips,
                            c.ligature, c.obliqueness, c.expansion, c.shadowX, c.shadowY, c.shadowRadius, c.link})
            mix(uint32_t(v));
        return size_t(h);
    }
};

/// Paragraph formatting, shared between groups until one changes it.
struct ParaState {
    ParagraphStyle style;
    int leftTwips = 0;
    int firstTwips = 0;
    int rightTwips = 0;
    int lineSpacing = 0;     ///< \sl
    int lineMultiple = 0;    ///< \slmult
    int list = 0;            ///< \ls
    int listLevel = 0;       ///< \ilvl
    TextTab::Kind nextTab = TextTab::Kind::Left;
    std::shared_ptr<const ParagraphStyle> resolved;
};

struct GroupState {
    Dest dest = Dest::Body;
    CharState chars;
    /// The paragraph format: the parent's until the group changes it (ownsPara), then a copy
    /// of the group's own from the reader's pool, so that opening a group counts no references.
    ParaState *para = nullptr;
    bool ownsPara = false;
    const codepage::CodePage *codePage = nullptr;
    int unicodeSkip = 1;     ///< \uc
    int sink = -1;           ///< index of the sink this group opened, -1 when it uses its parent's
    bool skipText = false;   ///< an attachment group: its own text (the 0xAC marker) is not text
    bool isField = false;
    bool isUpr = false;
    int fieldLink = -1;      ///< in a \field group: the link its instruction named
};

/// Text collected for a destination other than the body.
struct Sink {
    Dest dest;
    QByteArray keyword;
    QString text;
    QByteArray raw;
    int width = 0;
    int height = 0;
};

struct FontEntry {
    QString name;
    QByteArray pendingBytes;
    FontFamilyClass familyClass = FontFamilyClass::Nil;
    int charset = 0;
    int codePage = 0;        ///< \cpg, 0 when absent
    const codepage::CodePage *resolvedPage = nullptr;
};

struct ColorEntry {
    bool isAuto = true;
    int red = 0, green = 0, blue = 0;
    bool hasExpanded = false;
    int components = 0;      ///< \c values seen in the expanded entry
    Color expanded;
};

struct ListLevel {
    int format = 23;         ///< \levelnfc
    int startAt = 1;
    QString text;            ///< \leveltext
    QString marker;          ///< \levelmarker
};

struct ListDefinition {
    int id = 0;
    std::vector<ListLevel> levels;
};

/// The control words the reader acts on.
enum class Word : uint16_t {
    Unknown,
    // destinations
    FontTbl, ColorTbl, ExpandedColorTbl, ListTableDest, ListOverrideTableDest, List, ListLevelDest,
    ListOverride, LevelText, LevelMarker, LevelNumbers, ListName, ListText, Info, DocComm, InfoTextField,
    InfoTimeField, Field, FldInst, FldRslt, NeXTGraphic, Background, Shp, ShpInst, Sp, Sn, Sv, Upr, Ud,
    SkipDest,
    // header and document
    Rtf, Ansi, Mac, Pc, Pca, AnsiCpg, Deff, DefTab, PaperW, PaperH, MargL, MargR, MargT, MargB, ViewW,
    ViewH, ViewKind, ViewScale, ReadOnlyDoc, Uc, U, Bin,
    // font table
    F, FNil, FRoman, FSwiss, FModern, FScript, FDecor, FTech, FBidi, FCharset, Cpg,
    // colour tables
    Red, Green, Blue, CsGray, CsGenericRgb, CsSrgb, C,
    // list tables
    ListId, Ls, Ilvl, LevelNfc, LevelStartAt,
    // characters
    Plain, B, I, Ul, UlNone, UlD, UlDash, UlDashD, UlDashDD, UlDb, UlTh, UlW, UlWave, UlStyle, UlC,
    Strike, StrikeD, StrikeStyle, StrikeC, Fs, FsMilli, Cf, Cb, Highlight, ChCbPat, Super, Sub, NoSupersub,
    Up, Dn, Kerning, Expnd, ExpndTw, CocoaLigature, Obliqueness, Expansion, Shad, ShadX, ShadY, ShadR, Outl,
    StrokeWidth, StrokeC,
    // paragraphs
    Pard, Ql, Qr, Qc, Qj, QNatural, Fi, Li, Ri, Sb, Sa, Sl, SlMult, SlLeading, SlMaximum, SlMinimum, Tx,
    Tqr, Tqc, Tqdec, ParDefTab, ParDirNatural, LtrPar, RtlPar,
    // attachments
    Width, Height,
    // characters written as words
    Par, Line, Tab, Page, Sect, Cell, Row, EmDash, EnDash, EmSpace, EnSpace, QmSpace, Bullet, LQuote,
    RQuote, LDblQuote, RDblQuote, Zwj, Zwnj, LtrMark, RtlMark,
};

struct WordSlot {
    PackedName name;
    Word word = Word::Unknown;
};
inline constexpr unsigned WordSlotBits = 10;
/// The control words the reader knows, by PackedName::slot(), at most a quarter full so that
/// probes stay short and always end at an empty slot (rtfwords.cpp).
using WordSlots = std::array<WordSlot, size_t(1) << WordSlotBits>;
[[gnu::visibility("hidden")]] extern const WordSlots wordSlots;

/// The meaning of a packed control word, or Word::Unknown (also for words longer than
/// PackedName::MaxLength, which no known word is).
inline Word lookupWord(const PackedName &key)
{
    for (size_t i = key.slot<WordSlotBits>();; i = (i + 1) & (wordSlots.size() - 1)) {
        const WordSlot &s = wordSlots[i];
        if (s.word == Word::Unknown || s.name == key)
            return s.word;
    }
}

/// Control words of one to seven letters (TinyWord keys), each in a slot of its own by a
/// multiplicative hash that rtfwords.cpp finds when it is compiled: a slot holds a word's letters
/// in its low seven bytes and its meaning in the top one, so that a lookup is one load and one
/// compare. Empty slots are zero, which no key is.
inline constexpr unsigned TinyWordBits = 12;
struct TinyWordTable {
    uint64_t multiplier = 0;
    std::array<uint64_t, size_t(1) << TinyWordBits> entries{};
};
[[gnu::visibility("hidden")]] extern const TinyWordTable tinyWords;
static_assert(int(Word::RtlMark) < 256, "a word's meaning must fit the top byte of its slot");

inline Word lookupTinyWord(uint64_t key)
{
    const uint64_t slot = tinyWords.entries[size_t((key * tinyWords.multiplier) >> (64 - TinyWordBits))];
    return (slot & 0x00FFFFFFFFFFFFFFull) == key ? Word(slot >> 56) : Word::Unknown;
}

/// Words that change the characters' format (outside the tables, where some mean other things).
constexpr bool isCharacterWord(Word w)
{
    return (w >= Word::Plain && w <= Word::StrokeC) || w == Word::F;
}

constexpr bool isParagraphWord(Word w)
{
    return (w >= Word::Pard && w <= Word::RtlPar) || w == Word::Ls || w == Word::Ilvl;
}

/// Destinations whose words describe table entries or an attachment, not the text's format.
constexpr bool isTableDest(Dest d)
{
    return d == Dest::FontTable || d == Dest::ColorTable || d == Dest::ExpandedColorTable || d == Dest::ListTable
        || d == Dest::ListOverrideTable || d == Dest::AttachmentName;
}

/// Destinations where the character words set the text's format: not the tables, and not the
/// date fields that keep their words as written. One test of a bit, on the way of most words.
inline constexpr uint32_t formattingDests = [] {
    uint32_t bits = 0;
    for (unsigned d = 0; d <= unsigned(Dest::ShapeValue); ++d)
        if (!isTableDest(Dest(d)) && Dest(d) != Dest::InfoTime)
            bits |= 1u << d;
    return bits;
}();
static_assert(unsigned(Dest::ShapeValue) < 32);

constexpr bool formatsCharacters(Dest d)
{
    return (formattingDests >> unsigned(d)) & 1;
}

inline constexpr double twipsPerPoint = 20.0;

// Lengths from the file, in twips, kept within what any page could use, so that sums of them and
// their round trip through points stay exact.
constexpr int lengthParam(int twips)
{
    return std::clamp(twips, -(1 << 24), 1 << 24);
}

inline bool isTextDest(Dest d)
{
    return d == Dest::Body || d == Dest::InfoText || d == Dest::FieldInstruction || d == Dest::LevelText
        || d == Dest::LevelMarker || d == Dest::ShapeName || d == Dest::ShapeValue;
}

/// One reading of one file. The members are defined in rtfreader.cpp (structure and text),
/// rtfreadertables.cpp (tables, attributes, destinations) and rtfreadercommands.cpp (control words).
/// Hidden, so that the calls between them are direct rather than through the library's tables.
class [[gnu::visibility("hidden")]] Reader
{
public:
    /// `textless`: the document's text is not built (its attributes and the verdict are the same),
    /// for a caller that keeps the bytes and reads the text later.
    Reader(const QByteArray &data, const RtfReadOptions &options, bool textless = false)
        : m_data(data), m_p(data.constData()), m_end(data.constData() + data.size()), m_options(options),
          m_limits(options.limits), m_textless(textless)
    {}

    std::optional<RichTextDocument> read(QString *error);

private:
    // --- structure
    bool openGroup();
    bool closeGroup();
    bool controlSymbol();
    /// The control word after a backslash and the words that follow it straight away.
    bool controlWords();
    bool controlWord();
    /// What a lexed control word does, by its meaning; `name` is its letters (cut at 64).
    bool actOnWord(Word word, std::string_view name, bool hasParam, int param);
    [[gnu::noinline]] void keepTimeWord(std::string_view name, bool hasParam, int param);
    bool skipGroup();
    bool fail(const QString &message);
    GroupState &top() { return m_stack.back(); }
    GroupState *parentGroup() { return m_stack.size() >= 2 ? &m_stack[m_stack.size() - 2] : nullptr; }
    void setDest(Dest d);
    void openSink(Dest d, QByteArray keyword = {});
    void finishSink(Sink &sink);
    bool handleWord(Word w, std::string_view name, bool hasParam, int param);
    bool characterWord(Word w, bool hasParam, int param);
    bool paragraphWord(Word w, int param);

    // --- text
    void plainSpan(const char *from, const char *to);
    void textByte(uchar b);
    void emitChar(char16_t c);
    /// \uN in the body (negative N counts from 65536), its fallback characters to be skipped.
    void bodyUnicode(const GroupState &g, int param)
    {
        const int v = param < 0 ? param + 65536 : param;
        flushLead();
        const char16_t c = v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t(0xFFFD);
        if (!g.skipText && !m_textless
            && m_builder.length() + qsizetype(m_pendingText.size()) < m_limits.maxTextLength) [[likely]]
            *m_pendingText.extend(1) = c;
        else
            emitChar(c);
        m_ucSkip = g.unicodeSkip;
    }
    void emitString(QStringView s);
    /// Characters for the body are gathered here while nothing can change their attributes, so
    /// that a run of \uN and \'hh characters reaches the text in one append.
    CharBuffer m_pendingText;
    /// Appends the gathered characters; called before anything that changes the group, its
    /// attributes or the text. Answers false when they go past the limits.
    bool flushText() { return m_pendingText.empty() || appendPendingText(); }
    bool appendPendingText();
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
    const codepage::CodePage *pageForFont(int number) const;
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
    const bool m_textless;

    std::vector<GroupState> m_stack;
    std::vector<Sink> m_sinks;
    QString m_spareSinkText; ///< empty, with the room a closed sink's text had
    bool m_star = false;
    int m_ucSkip = 0;
    int m_pendingLead = -1;
    const codepage::CodePage *m_leadPage = nullptr;

    int m_ansiCodePage = 1252;
    int m_defaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    int m_currentFont = -1;
    std::vector<ColorEntry> m_colors;
    ColorEntry m_colorEntry;
    size_t m_expandedIndex = 0;
    std::vector<ListDefinition> m_lists;
    std::map<int, int> m_listOverrides; // \ls -> \listid
    int m_overrideListId = 0;
    QString m_shapeName;
    int m_attachments = 0;

    std::vector<QString> m_links;
    std::map<QString, int> m_linkIndex; // URL -> index into m_links
    QString m_lastInstruction;          ///< the last field instruction met,
    QString m_lastInstructionUrl;       ///< its URL (empty when it links nowhere)
    int m_lastInstructionLink = -1;     ///< and that URL's index once a field used it
    qsizetype m_paragraphStart = 0;
    RichTextDocument m_doc;
    AttributedString::Builder m_builder;

    // Attributes by character state and paragraph style: runs keep returning to a few formats,
    // and each is made once per document so that equal runs share one set. An entry holds the
    // style it was made for, so no other style can take its address while the entry lives.
    struct CachedAttributes {
        std::shared_ptr<const ParagraphStyle> style;
        AttributesPtr attributes;
    };
    std::unordered_map<AttributeKey, CachedAttributes, AttributeKeyHash> m_cache;
    /// Every format made, once by value.
    struct FormatHash {
        size_t operator()(const AttributesPtr &a) const noexcept;
    };
    struct SameFormat {
        bool operator()(const AttributesPtr &a, const AttributesPtr &b) const { return *a == *b; }
    };
    std::unordered_set<AttributesPtr, FormatHash, SameFormat> m_formats;
    /// Drops the made attributes: a font or colour they were made from has changed.
    void forgetAttributes()
    {
        m_cache.clear();
        m_recent = {};
        m_current = nullptr;
        m_dirty = true;
    }
    /// currentAttributes() behind a small direct-mapped cache: runs switch back and forth between
    /// a handful of formats, and a few fields pick the slot faster than the whole key is hashed.
    const AttributesPtr &runAttributes();
    const AttributesPtr &rememberAttributes(size_t slot);
    struct RecentAttributes {
        AttributeKey key;
        AttributesPtr attributes; ///< holds the key's style, so no other style can take its address
    };
    static constexpr unsigned RecentBits = 6;
    static size_t recentSlot(const CharState &c, const ParagraphStyle *style)
    {
        const uint64_t a = uint64_t(uint32_t(c.font)) | uint64_t(uint32_t(c.sizeMilli)) << 32;
        const uint64_t b = uint64_t(uint32_t(c.foreground)) ^ uint64_t(uint32_t(c.background)) << 12
            ^ uint64_t(uint32_t(c.underline)) << 24 ^ uint64_t(uint32_t(c.link)) << 36
            ^ uint64_t(c.bold) << 60 ^ uint64_t(c.italic) << 61 ^ uint64_t(c.strike != 0) << 62;
        const uint64_t h = a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full
            ^ uint64_t(reinterpret_cast<uintptr_t>(style)) * 0x165667B19E3779F9ull;
        return size_t(h >> (64 - RecentBits));
    }
    std::array<RecentAttributes, size_t(1) << RecentBits> m_recent{};
    bool m_dirty = true;
    /// The attributes in force while m_dirty is false: a set held by m_recent or m_cache.
    const AttributesPtr *m_current = nullptr;
    std::vector<std::shared_ptr<const ParagraphStyle>> m_recentStyles;
    ParaState m_defaultPara;
    /// Paragraph formats of the open groups that changed theirs, and spare ones to reuse.
    std::vector<std::unique_ptr<ParaState>> m_paras;
    std::vector<ParaState *> m_spareParas;
    ParaState *copyPara(const ParaState &from);
    void releasePara(GroupState &g);
};

} // namespace platform::rtf
