// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Internal state of the RTF reader: what a group carries, the document tables, and the control
// words it knows. Not part of the public API.

#include "platform/text/codepage.h"
#include "platform/text/paragraphstyle.h"
#include "platform/text/textattributes.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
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

    friend bool operator==(const CharState &, const CharState &) = default;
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
    std::shared_ptr<ParaState> para;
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

/// The word's meaning, or Word::Unknown.
[[nodiscard]] Word lookupWord(std::string_view name);

} // namespace platform::rtf
