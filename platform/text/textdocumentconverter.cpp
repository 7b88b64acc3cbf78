// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/textdocumentconverter.h"
#include "platform/text/textdocumentconverter_p.h"

#include "platform/text/textlog.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace platform {

using namespace detail;

namespace {

// The style part of a PostScript name: "Bold" in "Helvetica-Bold"; empty for a family name.
QStringView styleSuffix(const QString &name)
{
    // The last dash counts, so "Some-Font-Bold" gives "Bold". A dash in first place is no
    // separator.
    const qsizetype dash = name.lastIndexOf(u'-');
    return dash > 0 ? QStringView(name).mid(dash + 1) : QStringView();
}

// The counterpart of styleSuffix, split at the same dash: "Some-Font-Bold" gives "Some-Font", and
// a name without a suffix comes back whole.
QStringView nameBase(const QString &name)
{
    const qsizetype dash = name.lastIndexOf(u'-');
    return dash > 0 ? QStringView(name).left(dash) : QStringView(name);
}

// These are substring tests, so semibold, demibold and extrabold count as bold too.
bool suffixIsBold(QStringView s)
{
    return s.contains(u"bold", Qt::CaseInsensitive) || s.contains(u"black", Qt::CaseInsensitive)
        || s.contains(u"heavy", Qt::CaseInsensitive);
}

bool suffixIsItalic(QStringView s)
{
    return s.contains(u"italic", Qt::CaseInsensitive) || s.contains(u"oblique", Qt::CaseInsensitive);
}

// The order matters, because the compound names contain the short ones: "SemiBold" would stop at
// bold and "ExtraLight" at light if those were tested first. A suffix that matches nothing, or an
// empty one, has normal weight.
int suffixWeight(QStringView s)
{
    const auto has = [&](QStringView w) { return s.contains(w, Qt::CaseInsensitive); };
    if (has(u"black") || has(u"heavy"))
        return QFont::Black;
    if (has(u"extrabold") || has(u"ultrabold"))
        return QFont::ExtraBold;
    if (has(u"semibold") || has(u"demibold"))
        return QFont::DemiBold;
    if (has(u"bold"))
        return QFont::Bold;
    if (has(u"medium"))
        return QFont::Medium;
    if (has(u"extralight") || has(u"ultralight"))
        return QFont::ExtraLight;
    if (has(u"thin") || has(u"hairline"))
        return QFont::Thin;
    if (has(u"light"))
        return QFont::Light;
    return QFont::Normal;
}

// The family class wins when it says something about the look. For the others (Nil, Tech, Bidi)
// the name is searched, monospaced words before serif ones, so "Menlo-Regular" with class Nil is
// monospaced. A name that matches nothing counts as sans serif.
QFont::StyleHint styleHint(const Font &font)
{
    switch (font.familyClass) {
    case FontFamilyClass::Roman: return QFont::Serif;
    case FontFamilyClass::Swiss: return QFont::SansSerif;
    case FontFamilyClass::Modern: return QFont::Monospace;
    case FontFamilyClass::Script: return QFont::Cursive;
    case FontFamilyClass::Decor: return QFont::Decorative;
    default: break;
    }
    static const char16_t *const monospaced[] = {u"mono", u"menlo", u"monaco", u"courier", u"consol", u"code"};
    for (const char16_t *word : monospaced)
        if (font.name.contains(QStringView(word), Qt::CaseInsensitive))
            return QFont::Monospace;
    static const char16_t *const serif[] = {u"times", u"georgia", u"palatino", u"garamond", u"baskerville"};
    for (const char16_t *word : serif)
        if (font.name.contains(QStringView(word), Qt::CaseInsensitive))
            return QFont::Serif;
    return QFont::SansSerif;
}

// Reduces a name to lower-case letters and digits, so that "Helvetica Neue", "HelveticaNeue" and
// "helvetica-neue" meet under one key in displayFamily.
QString normalizedFamily(QStringView name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (c.isLetterOrNumber())
            out.append(c.toLower());
    return out;
}

// "HelveticaNeue" -> "Helvetica Neue": the family a PostScript name most likely stands for.
QString spacedFamily(QStringView base)
{
    QString out;
    for (qsizetype i = 0; i < base.size(); ++i) {
        // Only a capital after a lower-case letter starts a new word, so runs of capitals stay
        // together and "PTSans" is unchanged.
        if (i > 0 && base[i].isUpper() && base[i - 1].isLower())
            out.append(u' ');
        out.append(base[i]);
    }
    return out;
}

struct FontLook {
    QString family;
    QFont::StyleHint hint = QFont::AnyStyle;
};

FontLook lookOf(const Font &font)
{
    return {TextDocumentConverter::displayFamily(font), styleHint(font)};
}

// The line part of the mask decides whether there is a line, the pattern part how it looks; a
// pattern without a line shows nothing. Thick and double lines without a pattern are shown as
// single and the by-word flag is ignored, so the mask cannot be recovered from the Qt style alone.
QTextCharFormat::UnderlineStyle qtUnderline(int mask)
{
    if ((mask & LineStyle::LineMask) == 0)
        return QTextCharFormat::NoUnderline;
    switch (mask & LineStyle::PatternMask) {
    case LineStyle::PatternDot: return QTextCharFormat::DotLine;
    case LineStyle::PatternDash: return QTextCharFormat::DashUnderline;
    case LineStyle::PatternDashDot: return QTextCharFormat::DashDotLine;
    case LineStyle::PatternDashDotDot: return QTextCharFormat::DashDotDotLine;
    default: return QTextCharFormat::SingleUnderline;
    }
}

// AlignAbsolute pins left and right to the physical sides, where Qt would otherwise mirror them in
// right-to-left paragraphs. Natural follows the text direction instead. alignmentOf relies on the
// same flag to tell the two apart.
Qt::Alignment qtAlignment(TextAlignment a)
{
    switch (a) {
    case TextAlignment::Left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlignment::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Justified: return Qt::AlignJustify;
    case TextAlignment::Natural: break;
    }
    return Qt::AlignLeading;
}

// Numbers the picture URLs made in attachmentFormat. It is shared by all documents in the process,
// and atomic so that conversions running at the same time get different numbers.
QAtomicInt resourceSerial;

struct MarkerParts {
    QString prefix, name, suffix;
};

// "({decimal})" splits into "(", "decimal" and ")". Without a closed pair of braces the whole
// format is the prefix and the name is empty, so listFormat finds no style for it in the table.
MarkerParts markerParts(const QString &format)
{
    const qsizetype open = format.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : format.indexOf(u'}', open + 1);
    if (close < 0)
        return {format, {}, {}};
    return {format.left(open), format.mid(open + 1, close - open - 1), format.mid(close + 1)};
}

// Marker names and the Qt styles that show them; the first name of a style is the one it reads as.
// Markers Qt has no style for are shown as the nearest one (a bullet, or decimal numbers).
constexpr struct {
    const char16_t *name;
    QTextListFormat::Style style;
} MarkerStyles[] = {
    {u"disc", QTextListFormat::ListDisc},
    {u"circle", QTextListFormat::ListCircle},
    {u"square", QTextListFormat::ListSquare},
    {u"decimal", QTextListFormat::ListDecimal},
    {u"lower-alpha", QTextListFormat::ListLowerAlpha},
    {u"lower-latin", QTextListFormat::ListLowerAlpha},
    {u"upper-alpha", QTextListFormat::ListUpperAlpha},
    {u"upper-latin", QTextListFormat::ListUpperAlpha},
    {u"lower-roman", QTextListFormat::ListLowerRoman},
    {u"upper-roman", QTextListFormat::ListUpperRoman},
};

} // namespace

namespace detail {

QTextListFormat listFormat(const QList<TextList> &lists)
{
    // The innermost list is the one shown, down to nine levels: a tenth is treated as the ninth,
    // index 8. The list of lists must not be empty, or the index would be -1.
    const int level = int(std::min<qsizetype>(lists.size(), 9)) - 1;
    const TextList &list = lists.at(level);
    const MarkerParts parts = markerParts(list.markerFormat);
    QTextListFormat f;
    f.setStyle(list.isOrdered() ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    for (const auto &m : MarkerStyles)
        if (parts.name == QStringView(m.name)) {
            f.setStyle(m.style);
            break;
        }
    f.setNumberPrefix(parts.prefix);
    f.setNumberSuffix(parts.suffix);
    // The indentation comes from the block's left margin, so Qt must add none of its own. The
    // nesting level travels in a property instead, where listLevelOf looks first.
    f.setIndent(0);
    f.setProperty(TextDocumentConverter::ListLevelProperty, level);
    f.setProperty(TextDocumentConverter::ListStartProperty, list.startingItemNumber);
    return f;
}

// A list made by listFormat carries its level. For any other list Qt's indent stands in, which
// starts at 1: indent 2 is level 1, and indent 0 is raised to level 0 by the clamp.
int listLevelOf(const QTextListFormat &format)
{
    const int level = format.hasProperty(TextDocumentConverter::ListLevelProperty)
        ? format.intProperty(TextDocumentConverter::ListLevelProperty)
        : format.indent() - 1;
    return std::clamp(level, 0, 8);
}

// Goes back from a Qt list format to a marker format. The way back is not exact: names that share
// a style return as the first of them, so "lower-latin" comes back as "lower-alpha". A style
// outside the table gives a default TextList.
TextList textListOf(const QTextListFormat &format)
{
    TextList list;
    const QTextListFormat::Style style = format.style();
    const auto *m = std::find_if(std::begin(MarkerStyles), std::end(MarkerStyles),
                                 [&](const auto &m) { return m.style == style; });
    if (m == std::end(MarkerStyles))
        return list;
    const QString name = QString::fromUtf16(m->name);
    if (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare) {
        list.markerFormat = u'{' + name + u'}';
    } else {
        // Qt ends numbers with "." unless told otherwise.
        const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                                 : QStringLiteral(".");
        list.markerFormat = format.numberPrefix() + u'{' + name + u'}' + suffix;
    }
    // A negative start is raised to 0.
    if (format.hasProperty(TextDocumentConverter::ListStartProperty))
        list.startingItemNumber = std::max(format.intProperty(TextDocumentConverter::ListStartProperty), 0);
    return list;
}

// An absent property reads as an invalid QVariant, so two formats that both lack it agree, while
// one that has it differs from one that does not.
bool sameGroup(const QTextFormat &a, const QTextFormat &b, PropertyGroup group)
{
    for (int id : group)
        if (a.property(id) != b.property(id))
            return false;
    return true;
}

bool hasAny(const QTextFormat &f, PropertyGroup group)
{
    for (int id : group)
        if (f.hasProperty(id))
            return true;
    return false;
}

// Besides the usual line ends and U+2029, U+FDD0 and U+FDD1 count, which QTextDocument uses for
// the start and end of a frame. They cannot stand as ordinary characters inside a block.
bool isParagraphSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// "\r\n" is the only pair accepted; otherwise the text must be exactly one separator, so an empty
// string is refused.
bool isValidSeparatorText(const QString &s)
{
    return s == u"\r\n" || (s.size() == 1 && isParagraphSeparator(s.at(0)));
}

// A name whose style suffix says other traits than the new ones gets a suffix saying the new
// ones ("Menlo-Regular" made bold is "Menlo-Bold"), so the name and the traits agree wherever the
// text is opened. Family names carry their traits in the flags alone and stay as they are.
QString nameWithTraits(const QString &name, bool bold, bool italic)
{
    const QStringView suffix = styleSuffix(name);
    if (suffix.isEmpty() || (suffixIsBold(suffix) == bold && suffixIsItalic(suffix) == italic))
        return name;
    // The name keeps its own word for the slant: "Helvetica-Oblique" made bold becomes
    // "Helvetica-BoldOblique", while "Menlo-Bold" made italic becomes "Menlo-BoldItalic".
    const QString slant
        = suffix.contains(u"oblique", Qt::CaseInsensitive) ? QStringLiteral("Oblique") : QStringLiteral("Italic");
    const QString style = bold && italic ? QStringLiteral("Bold") + slant
        : bold                           ? QStringLiteral("Bold")
        : italic                         ? slant
                                         : QString();
    // With neither trait the suffix goes altogether: "Menlo-Bold" made plain is "Menlo".
    const QString base = nameBase(name).toString();
    return style.isEmpty() ? base : base + u'-' + style;
}

// A missing font or a size of zero or less counts as 12 points, so charFormat can divide by the
// result.
double pointSizeOf(const TextAttributes &a)
{
    return a.font && a.font->pointSize > 0 ? a.font->pointSize : 12.0;
}

// Goes back from Qt's underline to a mask. Styles without a pattern of their own, the wavy line
// among them, become a single line. A spell-check line is not formatting of the text and gives no
// attribute.
std::optional<int> underlineMask(QTextCharFormat::UnderlineStyle style)
{
    switch (style) {
    case QTextCharFormat::NoUnderline: return std::nullopt;
    case QTextCharFormat::DotLine: return LineStyle::Single | LineStyle::PatternDot;
    case QTextCharFormat::DashUnderline: return LineStyle::Single | LineStyle::PatternDash;
    case QTextCharFormat::DashDotLine: return LineStyle::Single | LineStyle::PatternDashDot;
    case QTextCharFormat::DashDotDotLine: return LineStyle::Single | LineStyle::PatternDashDotDot;
    case QTextCharFormat::SpellCheckUnderline: return std::nullopt;
    default: return LineStyle::Single;
    }
}

std::optional<Color> colorOf(const QTextFormat &f, int property)
{
    if (!f.hasProperty(property))
        return std::nullopt;
    const QBrush brush = f.brushProperty(property);
    // The colour of an empty brush would read as black, so such a brush means no colour.
    if (brush.style() == Qt::NoBrush)
        return std::nullopt;
    return Color::fromQColor(brush.color());
}

// AlignLeading and AlignLeft are the same flag in Qt; only AlignAbsolute tells a left-aligned
// paragraph from a natural one.
TextAlignment alignmentOf(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return TextAlignment::Center;
    if (a & Qt::AlignJustify)
        return TextAlignment::Justified;
    if (a & Qt::AlignRight)
        return TextAlignment::Right;
    return (a & Qt::AlignAbsolute) ? TextAlignment::Left : TextAlignment::Natural;
}

// The image is null for anything that cannot be shown: a wrapper that is not a regular file, empty
// contents, or data Qt cannot decode.
QImage pictureOf(const FileWrapper &wrapper)
{
    if (!wrapper.isRegularFile())
        return {};
    const QByteArray bytes = wrapper.regularFileContents();
    return bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Fonts

QString TextDocumentConverter::displayFamily(const Font &font)
{
    // Both tables last as long as the process and are used only under the lock. The installed
    // families are read once, so a font added later is not found.
    static QMutex mutex;
    static QHash<QString, QString> installed; // normalized family -> family
    static QHash<QString, QString> resolved;  // name and class -> family
    // The class belongs in the key because it steers the fallback: the same unknown name may end
    // up as a serif family in one text and a sans serif one in another.
    const QString key = font.name + u'\n' + QString::number(int(font.familyClass));

    // Fonts need a GUI application; without one (a tool, a test of the text alone) the family
    // guessed from the name stands.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return spacedFamily(nameBase(font.name));

    const QMutexLocker lock(&mutex);
    if (installed.isEmpty()) {
        for (const QString &family : QFontDatabase::families())
            installed.insert(normalizedFamily(family), family);
    }
    if (const auto it = resolved.constFind(key); it != resolved.constEnd())
        return *it;

    QStringView name(font.name);
    while (name.startsWith(u'.'))
        name = name.mid(1);
    // base is a view into this string, so the string has to be a local that lives through the
    // search.
    const QString nameString = name.toString();
    const QStringView base = nameBase(nameString);
    QString family;
    // The whole name is tried before the part ahead of the dash, each first as it stands and then
    // without a common PostScript tail. "TimesNewRomanPS-BoldMT" fails as a whole, but its base
    // less "PS" becomes "timesnewroman" and finds "Times New Roman".
    for (QStringView candidate : {name, base}) {
        for (QStringView tail : {QStringView(), QStringView(u"PSMT"), QStringView(u"MT"), QStringView(u"PS")}) {
            if (!tail.isEmpty() && !candidate.endsWith(tail))
                continue;
            family = installed.value(normalizedFamily(candidate.chopped(tail.size())));
            if (!family.isEmpty())
                break;
        }
        if (!family.isEmpty())
            break;
    }
    if (family.isEmpty()) {
        // Not installed: let fontconfig pick the closest family of the same kind.
        QFont probe(spacedFamily(base));
        probe.setStyleHint(styleHint(font));
        family = QFontInfo(probe).family();
        qCDebug(lcText) << "font" << font.name << "is not installed; showing" << family;
    }
    // The fallback is stored as well, so the costly font match runs once for each name and class.
    resolved.insert(key, family);
    return family;
}

// ---------------------------------------------------------------------------------------------
// Attributes to formats

QTextCharFormat TextDocumentConverter::charFormat(const TextAttributes &a) const
{
    // Only attributes that are present set a property. Ligature, obliqueness, shadow and
    // strikethrough colour have no effect on the format; they survive only in the attribute set
    // that keptCharFormat and Writer::format attach.
    QTextCharFormat f;
    if (a.font) {
        const Font &font = *a.font;
        const FontLook look = lookOf(font);
        const QStringView suffix = styleSuffix(font.name);
        f.setFontFamilies({look.family});
        f.setFontStyleHint(look.hint);
        f.setFontPointSize(font.pointSize > 0 ? font.pointSize : 12.0);
        // The bold flag sets a floor, and a heavier suffix still wins: "Helvetica-Black" stays
        // black. Without the flag the suffix decides alone, so "Menlo-Bold" is shown bold even
        // then.
        f.setFontWeight(font.bold ? std::max<int>(QFont::Bold, suffixWeight(suffix)) : suffixWeight(suffix));
        f.setFontItalic(font.italic || suffixIsItalic(suffix));
    }
    if (a.foregroundColor)
        f.setForeground(a.foregroundColor->toQColor());
    if (a.backgroundColor)
        f.setBackground(a.backgroundColor->toQColor());
    if (a.underlineStyle)
        f.setUnderlineStyle(qtUnderline(*a.underlineStyle));
    if (a.underlineColor)
        f.setUnderlineColor(a.underlineColor->toQColor());
    if (a.strikethroughStyle)
        f.setFontStrikeOut((*a.strikethroughStyle & LineStyle::LineMask) != 0);
    if (a.strokeWidth && *a.strokeWidth != 0) {
        // The outline takes the text colour when it has none of its own, and the default Color
        // when there is no text colour either.
        const Color stroke = a.strokeColor ? *a.strokeColor : a.foregroundColor ? *a.foregroundColor : Color();
        QPen pen(stroke.toQColor());
        // The width is a percentage of the font size: 3 at 12 points is 0.36 points, then turned
        // into pixels. A pen has no negative width, so the sign is dropped.
        pen.setWidthF(std::abs(*a.strokeWidth) * pointSizeOf(a) / 100.0 * m_options.pixelsPerPoint);
        f.setTextOutline(pen);
    }
    if (a.superscript && *a.superscript != 0)
        f.setVerticalAlignment(*a.superscript > 0 ? QTextCharFormat::AlignSuperScript
                                                  : QTextCharFormat::AlignSubScript);
    // Qt takes the offset as a percentage of the font size: 3 points at size 12 give 25.
    if (a.baselineOffset && *a.baselineOffset != 0)
        f.setBaselineOffset(*a.baselineOffset / pointSizeOf(a) * 100.0);
    if (a.kern) {
        // A kern of exactly 0 switches off the font's own pair kerning, which an absent kern
        // leaves alone. Other values are extra space, given in points and handed to Qt in pixels.
        if (*a.kern == 0) {
            f.setFontKerning(false);
        } else {
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(*a.kern * m_options.pixelsPerPoint);
        }
    }
    // The attribute is a natural logarithm and Qt wants a percentage: 0.2 gives exp(0.2) = 1.22
    // and a stretch of 122. The clamp is the range QFont accepts.
    if (a.expansion && *a.expansion != 0)
        f.setFontStretch(std::clamp(int(std::lround(std::exp(*a.expansion) * 100)), 1, 4000));
    if (a.link) {
        f.setAnchor(true);
        f.setAnchorHref(*a.link);
    }
    return f;
}

// Converts a paragraph style, measured in points, to a block format in pixels. A null style gives
// an empty format, which leaves the block at Qt's defaults.
QTextBlockFormat TextDocumentConverter::blockFormat(const ParagraphStyle *style) const
{
    QTextBlockFormat f;
    if (!style)
        return f;
    const double ppp = m_options.pixelsPerPoint;
    f.setAlignment(qtAlignment(style->alignment));
    f.setLeftMargin(style->headIndent * ppp);
    // Qt counts the text indent from the left margin, while both indents here start from the same
    // edge: a first line at 18 with a head indent of 36 gives -18.
    double firstLineIndent = style->firstLineHeadIndent - style->headIndent;
    // A list paragraph's first line hangs out to make room for its marker, which the editor draws
    // there instead of holding it as text.
    if (!style->textLists.isEmpty())
        firstLineIndent = std::max(firstLineIndent, 0.0);
    f.setTextIndent(firstLineIndent * ppp);
    // A positive tail indent is measured from the leading margin, which Qt cannot say; it stays kept.
    f.setRightMargin(style->tailIndent < 0 ? -style->tailIndent * ppp : 0.0);
    if (!style->tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        tabs.reserve(style->tabStops.size());
        for (const TextTab &tab : style->tabStops) {
            switch (tab.kind) {
            case TextTab::Kind::Left: tabs.append({tab.location * ppp, QTextOption::LeftTab}); break;
            case TextTab::Kind::Center: tabs.append({tab.location * ppp, QTextOption::CenterTab}); break;
            case TextTab::Kind::Right: tabs.append({tab.location * ppp, QTextOption::RightTab}); break;
            case TextTab::Kind::Decimal: tabs.append({tab.location * ppp, QTextOption::DelimiterTab, u'.'}); break;
            }
        }
        f.setTabPositions(tabs);
    }
    // A block holds one line height rule, so the first that applies wins: the multiple, a fixed
    // height when minimum and maximum agree, the minimum, then the extra spacing. A maximum on its
    // own is not shown.
    if (style->lineHeightMultiple > 0)
        f.setLineHeight(style->lineHeightMultiple * 100.0, QTextBlockFormat::ProportionalHeight);
    else if (style->minimumLineHeight > 0 && style->minimumLineHeight == style->maximumLineHeight)
        f.setLineHeight(style->minimumLineHeight * ppp, QTextBlockFormat::FixedHeight);
    else if (style->minimumLineHeight > 0)
        f.setLineHeight(style->minimumLineHeight * ppp, QTextBlockFormat::MinimumHeight);
    else if (style->lineSpacing > 0)
        f.setLineHeight(style->lineSpacing * ppp, QTextBlockFormat::LineDistanceHeight);
    f.setTopMargin(style->paragraphSpacingBefore * ppp);
    f.setBottomMargin(style->paragraphSpacing * ppp);
    // For natural direction nothing is set, and Qt takes the direction from the text.
    if (style->baseWritingDirection != WritingDirection::Natural)
        f.setLayoutDirection(style->baseWritingDirection == WritingDirection::RightToLeft ? Qt::RightToLeft
                                                                                          : Qt::LeftToRight);
    return f;
}

// Adds the attribute set itself to the format that shows it, so originalAttributes can return what
// Qt has no property for. A null or empty set is not attached.
QTextCharFormat TextDocumentConverter::keptCharFormat(const AttributesPtr &attributes) const
{
    if (!attributes || attributes->isEmpty())
        return charFormat(TextAttributes{});
    QTextCharFormat f = charFormat(*attributes);
    f.setProperty(OriginalAttributesProperty, QVariant::fromValue(KeptAttributes{attributes}));
    return f;
}

AttachmentPtr TextDocumentConverter::attachment(const QTextFormat &format)
{
    const AttributesPtr kept = originalAttributes(format);
    return kept ? kept->attachment : nullptr;
}

// A format that carries no attribute set gives an invalid QVariant here, so the answer is null and
// callers have to test for it.
AttributesPtr TextDocumentConverter::originalAttributes(const QTextFormat &format)
{
    const QVariant v = format.property(OriginalAttributesProperty);
    return v.canConvert<KeptAttributes>() ? v.value<KeptAttributes>().value : nullptr;
}

// ---------------------------------------------------------------------------------------------
// AttributedString -> QTextDocument

class TextDocumentConverter::Writer
{
public:
    // Serves one conversion into one document. blockFormat notes whether any list came by and
    // placeInLists acts on that note, so both must be called on the same object, with placeInLists
    // last. The converter is held by reference and must outlive the writer.
    Writer(const TextDocumentConverter &converter, QTextDocument *document)
        : m_converter(converter), m_document(document)
    {}

    // Runs share attribute sets, so each set is converted once and found again by its address. The
    // key is a bare pointer: a set has to stay alive while the writer is in use, and equal sets at
    // different addresses are converted separately.
    const QTextCharFormat &format(const AttributesPtr &attributes)
    {
        auto [it, inserted] = m_charFormats.try_emplace(attributes.get());
        if (inserted) {
            it->second = m_converter.charFormat(*attributes);
            if (!attributes->isEmpty())
                it->second.setProperty(OriginalAttributesProperty, QVariant::fromValue(KeptAttributes{attributes}));
        }
        // unordered_map does not move its elements when it grows, so insert can hold this
        // reference while other formats are added.
        return it->second;
    }

    QTextBlockFormat blockFormat(const AttributesPtr &attributes)
    {
        const ParagraphStylePtr &style = attributes->paragraphStyle;
        QTextBlockFormat f = m_converter.blockFormat(style.get());
        if (style)
            f.setProperty(OriginalParagraphStyleProperty, QVariant::fromValue(KeptParagraphStyle{style}));
        // Lets placeInLists return at once for text without lists instead of walking the document.
        m_sawList = m_sawList || (style && !style->textLists.isEmpty());
        return f;
    }

    // Qt marks every item of a list for layout again as each one is added, which is quadratic in
    // the list's length: a bulleted list, which counts nothing, is shown as several of this many.
    static constexpr int BulletedListChunk = 256;

    // Only bulleted lists may be cut into chunks; a new QTextList would start a numbered one from
    // the beginning.
    static bool isNumbered(const QTextListFormat &format)
    {
        const auto style = format.style();
        return style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle
            && style != QTextListFormat::ListSquare;
    }

    /// Puts the blocks `first` to `last` (block numbers) into the QTextLists their kept styles name:
    /// consecutive paragraphs of the same list share one, so Qt numbers them in order, and a
    /// deeper level starts again under each new item of a shallower one, as the RTF writer counts.
    /// The blocks before `first` are only read, so inserted items continue the list they join.
    void placeInLists(int first, int last) const
    {
        if (!m_sawList)
            return;
        // The entry at index n holds the QTextList in use at level n and the chain of lists,
        // outermost first, that leads to it.
        struct Open {
            QTextList *list = nullptr;
            QList<TextList> levels;
        };
        std::vector<Open> open;
        // The walk starts at the top of the document even for an insertion, because the lists open
        // at that point depend on the blocks before it.
        for (QTextBlock block = m_document->begin(); block.isValid() && block.blockNumber() <= last;
             block = block.next()) {
            const bool placing = block.blockNumber() >= first;
            const QVariant kept = block.blockFormat().property(OriginalParagraphStyleProperty);
            const ParagraphStylePtr style
                = kept.canConvert<KeptParagraphStyle>() ? kept.value<KeptParagraphStyle>().value : nullptr;
            if (!style || style->textLists.isEmpty()) {
                if (placing && block.textList())
                    block.textList()->remove(block);
                // The open lists are left as they are, so items after a plain paragraph go on
                // counting where the list stopped.
                continue;
            }
            const QList<TextList> &lists = style->textLists;
            const qsizetype level = std::min<qsizetype>(lists.size(), 9) - 1;
            // Closing the levels deeper than this paragraph is what makes a nested list start
            // again under the next shallower item.
            open.resize(std::min<size_t>(open.size(), size_t(level + 1)));
            // An open level is kept only while its whole chain matches this paragraph's. From the
            // first difference on, the entries belong to other lists.
            for (size_t j = 0; j < open.size(); ++j)
                if (open[j].levels != lists.mid(0, qsizetype(j + 1))) {
                    open.resize(j);
                    break;
                }
            QTextList *list = open.size() == size_t(level + 1) ? open.back().list : nullptr;
            if (!placing) {
                // The list that the block is already in is recorded unchanged, so that inserted
                // items after it can join it.
                list = block.textList();
            } else if (!list) {
                // The paragraph an insertion joins may already head its list.
                const QTextListFormat format = listFormat(lists);
                list = block.textList();
                if (!list || !sameGroup(list->format(), format, ListGroup))
                    list = QTextCursor(block).createList(format);
            } else if (!isNumbered(list->format()) && list->count() >= BulletedListChunk) {
                // The new list replaces the full one in open below, so the following bullets go
                // into the new chunk.
                list = QTextCursor(block).createList(listFormat(lists));
            } else if (block.textList() != list) {
                list->add(block);
            }
            open.resize(size_t(level + 1));
            open.back() = {list, lists.mid(0, level + 1)};
        }
    }

    // A picture becomes an image format that names a resource of the document. Any other
    // attachment keeps the run's format and gets the object type AttachmentObjectType, which
    // leaves its drawing to a handler for that type.
    QTextCharFormat attachmentFormat(const AttributesPtr &attributes)
    {
        const TextAttachment &attachment = *attributes->attachment;
        const QTextCharFormat &base = format(attributes);
        const double ppp = m_converter.m_options.pixelsPerPoint;
        QVariant picture;
        // With decodePictures the picture is decoded now and stored as an image. Otherwise the
        // encoded bytes are stored, once the reader recognises the format and reports a size, and
        // decoding waits until Qt needs the picture.
        if (m_converter.m_options.decodePictures) {
            if (QImage image = pictureOf(attachment.fileWrapper()); !image.isNull())
                picture = std::move(image);
        } else if (attachment.fileWrapper().isRegularFile()) {
            QByteArray bytes = attachment.fileWrapper().regularFileContents();
            QBuffer buffer(&bytes);
            if (QImageReader reader(&buffer); reader.canRead() && reader.size().isValid())
                picture = bytes;
        }
        QTextCharFormat f;
        if (picture.isValid()) {
            // A number of its own for each attachment keeps pictures from replacing each other
            // among the document's resources.
            const QUrl url(QStringLiteral("skiffpane-attachment:%1").arg(resourceSerial.fetchAndAddRelaxed(1) + 1));
            m_document->addResource(QTextDocument::ImageResource, url, picture);
            QTextImageFormat image;
            // The merge brings the kept attributes along with the look, and that is how
            // attachment() finds the attachment again from this format.
            image.merge(base);
            image.setName(url.toString());
            f = image;
        } else {
            f = base;
            f.setObjectType(AttachmentObjectType);
        }
        // Stored bounds are in points and become pixels. Without bounds no size is set.
        if (const auto bounds = attachment.bounds()) {
            f.setProperty(QTextFormat::ImageWidth, bounds->width * ppp);
            f.setProperty(QTextFormat::ImageHeight, bounds->height * ppp);
        }
        return f;
    }

    // Copies the text run by run and cuts each run at paragraph separators and attachment
    // characters. segment marks the start of the text not yet written, so it is flushed before
    // each cut and moved past it afterwards.
    void insert(QTextCursor &cursor, const AttributedString &text)
    {
        const QString &s = text.string();
        const auto flush = [&](qsizetype from, qsizetype to, const QTextCharFormat &f) {
            if (to > from)
                cursor.insertText(s.mid(from, to - from), f);
        };
        for (const AttributedString::Run &run : text.runs()) {
            const QTextCharFormat &f = format(run.attributes);
            const bool hasAttachment = bool(run.attributes->attachment);
            const qsizetype end = run.start + run.length;
            qsizetype segment = run.start;
            for (qsizetype i = run.start; i < end;) {
                const QChar c = s.at(i);
                if (isParagraphSeparator(c)) {
                    flush(segment, i, f);
                    // Inside a run "\r\n" is one break of length 2, so it opens one block, not
                    // two.
                    const qsizetype length = c == u'\r' && i + 1 < end && s.at(i + 1) == u'\n' ? 2 : 1;
                    QTextCharFormat separator = f;
                    // A plain "\n" leaves no note. Any other separator is kept as text, since the
                    // document itself holds only a block boundary in its place.
                    if (length == 2 || c != u'\n')
                        separator.setProperty(OriginalSeparatorProperty, s.mid(i, length));
                    i += length;
                    // The new block shows the style of the paragraph that starts here (its first
                    // character, which is its own separator when it is empty).
                    const AttributesPtr next = i < s.size() ? text.attributesPointerAt(i) : run.attributes;
                    // The new block gets the style of the paragraph it opens, while its character
                    // format carries the attributes of the separator that ended the previous one.
                    cursor.insertBlock(blockFormat(next), separator);
                    segment = i;
                } else if (hasAttachment && c == QChar::ObjectReplacementCharacter) {
                    flush(segment, i, f);
                    cursor.insertText(QString(c), attachmentFormat(run.attributes));
                    segment = ++i;
                } else {
                    ++i;
                }
            }
            flush(segment, end, f);
        }
    }

private:
    const TextDocumentConverter &m_converter;
    QTextDocument *m_document;
    std::unordered_map<const TextAttributes *, QTextCharFormat> m_charFormats;
    bool m_sawList = false;
};

// Replaces the whole content and leaves the document unmodified. Switching undo off also discards
// the existing undo history; the former setting is put back at the end.
void TextDocumentConverter::setDocumentText(QTextDocument &document, const AttributedString &text) const
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    Writer writer(*this, &document);
    // One edit block: the layout catches up once at the end instead of after every run.
    cursor.beginEditBlock();
    // A cleared document already has one block, and insert formats only the blocks it opens
    // itself, so the first paragraph gets its formats here.
    if (!text.isEmpty()) {
        const AttributesPtr first = text.attributesPointerAt(0);
        cursor.setBlockFormat(writer.blockFormat(first));
        cursor.setBlockCharFormat(writer.format(first));
    }
    writer.insert(cursor, text);
    // Has to follow insert, because it reads the paragraph styles back from the finished blocks.
    writer.placeInLists(0, document.blockCount() - 1);
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
}

std::unique_ptr<QTextDocument> TextDocumentConverter::createTextDocument(const AttributedString &text) const
{
    auto document = std::make_unique<QTextDocument>();
    setDocumentText(*document, text);
    return document;
}

// Puts the text in place of the selection. The edit block joins removal, insertion and list
// changes into one undo step.
void TextDocumentConverter::insertAttributedString(QTextCursor &cursor, const AttributedString &text) const
{
    if (cursor.isNull())
        return;
    Writer writer(*this, cursor.document());
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // Read after the removal, since a selection over several blocks can leave the cursor in an
    // earlier one.
    const int first = cursor.blockNumber();
    if (!text.isEmpty() && cursor.atBlockStart()) {
        const AttributesPtr lead = text.attributesPointerAt(0);
        const QString &s = text.string();
        // The block takes over the inserted style only if it is empty (a length of 1 is the
        // separator alone) or the text brings a paragraph break. A word put at the start of an
        // existing paragraph leaves that paragraph's style as it was.
        const bool whole = cursor.block().length() == 1 || std::any_of(s.begin(), s.end(), isParagraphSeparator);
        if (whole && lead->paragraphStyle)
            cursor.setBlockFormat(writer.blockFormat(lead));
    }
    writer.insert(cursor, text);
    // The cursor has moved to the end of the inserted text, so the range runs from the block where
    // it began to the last one it reached.
    writer.placeInLists(first, cursor.blockNumber());
    cursor.endEditBlock();
}

} // namespace platform
