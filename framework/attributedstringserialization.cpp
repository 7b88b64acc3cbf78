// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/attributedstringserialization.h"

#include "framework/ctline.h"
#include "framework/ktattachmentcell.h"
#include "platform/data/keyedarchive.h"
#include "framework/frameworklog.h"
#include "platform/data/propertylist.h"

#include <QRegularExpression>

#include <cmath>

using platform::AttributedString;
using platform::Color;
using platform::TextAttributes;
using platform::TextRange;

namespace {

/// Longer stored texts are refused: a note's styled text is far below this.
constexpr qsizetype kMaxTextLength = 4 * 1024 * 1024;

// Ties a paragraph setting's name in the archive to its specifier. codableDictionary() writes
// these names and attributesFromPropertlyList() looks them up again, so a changed name makes
// stored texts lose that setting.
struct ParagraphKey {
    const char *name;
    int specifier;
};
// A setting without a row here is not archived, since codableDictionary() and
// paragraphDictionaryFrom() both walk this table rather than the style itself.
constexpr ParagraphKey kParagraphKeys[] = {
    {"kCTParagraphStyleSpecifierAlignment", CTParagraphStyle::Alignment},
    {"kCTParagraphStyleSpecifierFirstLineHeadIndent", CTParagraphStyle::FirstLineHeadIndent},
    {"kCTParagraphStyleSpecifierHeadIndent", CTParagraphStyle::HeadIndent},
    {"kCTParagraphStyleSpecifierTailIndent", CTParagraphStyle::TailIndent},
    {"kCTParagraphStyleSpecifierDefaultTabInterval", CTParagraphStyle::DefaultTabInterval},
    {"kCTParagraphStyleSpecifierLineBreakMode", CTParagraphStyle::LineBreakMode},
    {"kCTParagraphStyleSpecifierLineHeightMultiple", CTParagraphStyle::LineHeightMultiple},
    {"kCTParagraphStyleSpecifierMaximumLineHeight", CTParagraphStyle::MaximumLineHeight},
    {"kCTParagraphStyleSpecifierMinimumLineHeight", CTParagraphStyle::MinimumLineHeight},
    {"kCTParagraphStyleSpecifierLineSpacing", CTParagraphStyle::LineSpacing},
    {"kCTParagraphStyleSpecifierParagraphSpacing", CTParagraphStyle::ParagraphSpacing},
    {"kCTParagraphStyleSpecifierParagraphSpacingBefore", CTParagraphStyle::ParagraphSpacingBefore},
    {"kCTParagraphStyleSpecifierBaseWritingDirection", CTParagraphStyle::BaseWritingDirection},
};

/// A setting's archived value: alignment as an integer of the unsigned byte, the other byte settings
/// as a float of it, lengths as floats.
QVariant archivedSetting(int specifier, double value)
{
    // Going through qint8 to quint8 maps negative values to the upper half of the byte: -1 is
    // stored as 255, here as an integer and below as a float.
    if (specifier == CTParagraphStyle::Alignment)
        return qint64(quint8(qint8(value)));
    if (CTParagraphStyle::isByteSetting(specifier))
        return float(quint8(qint8(value)));
    return float(value);
}

// Filters the numbers read from archives: a value plistDouble() cannot read, NaN and the
// infinities all give nullopt, so callers treat damage like absence.
std::optional<double> finiteNumber(const QVariant &v)
{
    const auto d = platform::plistDouble(v);
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    return d;
}

// Fractions are cut toward zero, so 2.9 gives 2. The limit of 1e9 keeps the cast inside int, whose
// largest value is 2147483647.
std::optional<int> integerNumber(const QVariantMap &map, const QString &key)
{
    const auto d = finiteNumber(map.value(key));
    if (!d || std::abs(*d) > 1e9)
        return std::nullopt;
    return int(*d);
}

/// "{location, length}" as the range text form writes it.
QString stringFromRange(TextRange range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

// Reads back what stringFromRange() writes: "{3, 5}" gives location 3 and length 5, with optional
// spaces around the numbers. Signs do not match, so neither number is negative, and 18 digits fit
// a 64-bit integer, so the conversions cannot overflow.
std::optional<TextRange> rangeFromString(const QString &key)
{
    static const QRegularExpression form(QStringLiteral("^\\{\\s*(\\d{1,18})\\s*,\\s*(\\d{1,18})\\s*\\}$"));
    const auto match = form.match(key);
    if (!match.hasMatch())
        return std::nullopt;
    return TextRange{match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

// Writes only when the entry holds a finite number; otherwise `to` keeps its value, so an
// attribute that was unset stays unset.
void copyNumber(const QVariantMap &from, const QString &key, std::optional<double> &to)
{
    if (auto d = finiteNumber(from.value(key)))
        to = *d;
}

void copyInteger(const QVariantMap &from, const QString &key, std::optional<int> &to)
{
    if (auto i = integerNumber(from, key))
        to = *i;
}

// Takes a boolean first, then falls back to an integer, where any value but 0 counts as true; with
// neither, `to` is left alone.
void copyBool(const QVariantMap &from, const QString &key, std::optional<bool> &to)
{
    if (auto b = platform::plistBool(from, key))
        to = *b;
    else if (auto i = platform::plistInteger(from, key))
        to = *i != 0;
}

/// Colours travel through their four float components, as in the archive.
std::optional<Color> throughPropertyList(const std::optional<Color> &color)
{
    if (!color)
        return std::nullopt;
    // The round trip also fixes the colour space: a colour from another space comes out as device
    // RGB, its components narrowed to float.
    return Serialization::createCGColorFromPropertyList(MacSerialization::propertyListFromNSColor(*color));
}

// Stores all thirteen settings, defaults included, so the result no longer tells a default from a
// value that was chosen.
CTParagraphStyle paragraphStyleOf(const platform::ParagraphStyle &style)
{
    CTParagraphStyle result;
    result.setValue(CTParagraphStyle::Alignment, int(style.alignment));
    result.setValue(CTParagraphStyle::FirstLineHeadIndent, style.firstLineHeadIndent);
    result.setValue(CTParagraphStyle::HeadIndent, style.headIndent);
    result.setValue(CTParagraphStyle::TailIndent, style.tailIndent);
    result.setValue(CTParagraphStyle::DefaultTabInterval, style.defaultTabInterval);
    result.setValue(CTParagraphStyle::LineBreakMode, int(style.lineBreakMode));
    result.setValue(CTParagraphStyle::LineHeightMultiple, style.lineHeightMultiple);
    result.setValue(CTParagraphStyle::MaximumLineHeight, style.maximumLineHeight);
    result.setValue(CTParagraphStyle::MinimumLineHeight, style.minimumLineHeight);
    result.setValue(CTParagraphStyle::LineSpacing, style.lineSpacing);
    result.setValue(CTParagraphStyle::ParagraphSpacing, style.paragraphSpacing);
    result.setValue(CTParagraphStyle::ParagraphSpacingBefore, style.paragraphSpacingBefore);
    result.setValue(CTParagraphStyle::BaseWritingDirection, int(style.baseWritingDirection));
    return result;
}

platform::ParagraphStyle paragraphStyleOf(const CTParagraphStyle &style)
{
    platform::ParagraphStyle result;
    // Settings absent from the style leave the field at the default that platform::ParagraphStyle
    // gives it.
    auto set = [&style](int specifier, double &field) {
        if (auto v = style.value(specifier))
            field = *v;
    };
    // The three enum settings are checked before the cast, because the number may come from an
    // archive; an alignment of 7, for example, is ignored and the default stays.
    if (auto v = style.value(CTParagraphStyle::Alignment); v && *v >= 0 && *v <= 4)
        result.alignment = platform::TextAlignment(int(*v));
    if (auto v = style.value(CTParagraphStyle::LineBreakMode); v && *v >= 0 && *v <= 5)
        result.lineBreakMode = platform::LineBreakMode(int(*v));
    if (auto v = style.value(CTParagraphStyle::BaseWritingDirection); v && *v >= -1 && *v <= 1)
        result.baseWritingDirection = platform::WritingDirection(int(*v));
    set(CTParagraphStyle::FirstLineHeadIndent, result.firstLineHeadIndent);
    set(CTParagraphStyle::HeadIndent, result.headIndent);
    set(CTParagraphStyle::TailIndent, result.tailIndent);
    set(CTParagraphStyle::DefaultTabInterval, result.defaultTabInterval);
    set(CTParagraphStyle::LineHeightMultiple, result.lineHeightMultiple);
    set(CTParagraphStyle::MaximumLineHeight, result.maximumLineHeight);
    set(CTParagraphStyle::MinimumLineHeight, result.minimumLineHeight);
    set(CTParagraphStyle::LineSpacing, result.lineSpacing);
    set(CTParagraphStyle::ParagraphSpacing, result.paragraphSpacing);
    set(CTParagraphStyle::ParagraphSpacingBefore, result.paragraphSpacingBefore);
    return result;
}

} // namespace

// --- Archive. ---

QByteArray Serialization::serializedRepresentation(const AttributedString &text)
{
    // The runs are taken from the converted text but the string from the original. The ranges fit
    // both, as the conversion appends the same characters run by run.
    const CTAttributedString converted = MacSerialization::CoreTextFromNSTextStorage(text);
    QVariantMap root;
    // One entry per run: a first run of 5 characters is stored under "{0, 5}". The text's own key
    // sits beside these in the same map, so the reader has to tell them apart.
    for (const auto &run : converted.runs())
        root.insert(stringFromRange(run.range), codableDictionary(run.attributes));
    root.insert(KTArchiveStringKey, text.string());
    QString error;
    const auto data = platform::archivedData(root, &error);
    if (!data)
        qCWarning(lcFramework) << "The text could not be archived:" << error;
    // A failure gives an empty array, which attributedStringFromData() answers with nullopt.
    return data.value_or(QByteArray());
}

std::optional<AttributedString> Serialization::attributedStringFromData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    platform::UnarchiveOptions options;
    options.allowedClasses = KTAttachmentCell::cellClassNames();
    QString error;
    const auto value = platform::unarchivedValue(data, options, &error);
    const auto root = value ? platform::plistDict(*value) : std::nullopt;
    const auto string = root ? platform::plistString(*root, KTArchiveStringKey) : std::nullopt;
    // An unreadable archive, a root that is not a dictionary and a missing text all leave `string`
    // empty and end here. `error` can be empty too, for instance for a text over the limit, hence
    // the fallback words.
    if (!string || string->size() > kMaxTextLength) {
        qCWarning(lcFramework) << "Not a text archive:" << (error.isEmpty() ? QStringLiteral("no text") : error);
        return std::nullopt;
    }
    AttributedString result(*string);
    // The map iterates in string order, not text order: "{10, 2}" comes before "{3, 7}". That
    // makes no difference while the ranges do not overlap.
    for (auto it = root->begin(); it != root->end(); ++it) {
        if (it.key() == KTArchiveStringKey)
            continue;
        const auto range = rangeFromString(it.key());
        const auto attributes = platform::plistDict(it.value());
        // A bad range or entry is skipped and the other runs still apply. The length is compared
        // with what remains after the location, so no sum can overflow: in a text of 10, "{8, 3}"
        // fails as 3 > 2, while "{8, 2}" passes.
        if (!range || !attributes || range->length == 0 || range->location > result.length()
            || range->length > result.length() - range->location)
            continue;
        result.setAttributes(MacSerialization::CTAttributesToNSAttributes(attributesFromPropertlyList(*attributes)),
                             *range);
    }
    return result;
}

// Writes a key only for an attribute that is set, so attributesFromPropertlyList() leaves the
// others unset when it reads the result.
QVariantMap Serialization::codableDictionary(const CTAttributes &a)
{
    QVariantMap result;
    if (a.characterShape)
        result.insert(kCTCharacterShapeAttributeName, qint64(*a.characterShape));
    if (a.kern)
        result.insert(kCTKernAttributeName, *a.kern);
    if (a.ligature)
        result.insert(kCTLigatureAttributeName, qint64(*a.ligature));
    if (a.foregroundColorFromContext)
        result.insert(kCTForegroundColorFromContextAttributeName, *a.foregroundColorFromContext);
    if (a.strokeWidth)
        result.insert(kCTStrokeWidthAttributeName, *a.strokeWidth);
    if (a.superscript)
        result.insert(kCTSuperscriptAttributeName, qint64(*a.superscript));
    if (a.underlineStyle)
        result.insert(kCTUnderlineStyleAttributeName, qint64(*a.underlineStyle));
    if (a.verticalForms)
        result.insert(kCTVerticalFormsAttributeName, *a.verticalForms);
    if (a.font) {
        if (auto plist = KTCTFontUtils::propertlyListRepresentationFromFont(*a.font))
            result.insert(kCTFontAttributeName, *plist);
    }
    if (a.foregroundColor)
        result.insert(kCTForegroundColorAttributeName, propertyListFromCGColor(a.foregroundColor));
    if (a.paragraphStyle) {
        QVariantMap paragraph;
        for (const ParagraphKey &key : kParagraphKeys) {
            if (auto v = a.paragraphStyle->value(key.specifier))
                paragraph.insert(QLatin1String(key.name), archivedSetting(key.specifier, *v));
        }
        // Added even when no setting was present, which records that the run has a style at all.
        result.insert(kCTParagraphStyleAttributeName, paragraph);
    }
    if (a.strokeColor)
        result.insert(kCTStrokeColorAttributeName, propertyListFromCGColor(a.strokeColor));
    if (a.underlineColor)
        result.insert(kCTUnderlineColorAttributeName, propertyListFromCGColor(a.underlineColor));
    // The attachment is saved through its cell; one without a cell leaves no entry in the result.
    if (auto cell = attachmentCellOf(a.attachment))
        result.insert(KTAttachmentCellAttributeName, QVariant::fromValue(cell->encode()));
    return result;
}

// Each entry stands alone: one that is missing or unusable leaves its attribute unset and does not
// stop the rest from being read.
CTAttributes Serialization::attributesFromPropertlyList(const QVariantMap &plist)
{
    CTAttributes a;
    copyInteger(plist, kCTCharacterShapeAttributeName, a.characterShape);
    copyNumber(plist, kCTKernAttributeName, a.kern);
    copyInteger(plist, kCTLigatureAttributeName, a.ligature);
    copyBool(plist, kCTForegroundColorFromContextAttributeName, a.foregroundColorFromContext);
    copyNumber(plist, kCTStrokeWidthAttributeName, a.strokeWidth);
    copyInteger(plist, kCTSuperscriptAttributeName, a.superscript);
    copyInteger(plist, kCTUnderlineStyleAttributeName, a.underlineStyle);
    copyBool(plist, kCTVerticalFormsAttributeName, a.verticalForms);
    if (auto font = platform::plistDict(plist, kCTFontAttributeName)) {
        if (auto made = KTCTFontUtils::createFontFromPropertlyListRepresentation(*font))
            a.font = *made;
    }
    if (plist.contains(kCTForegroundColorAttributeName))
        a.foregroundColor = createCGColorFromPropertyList(plist.value(kCTForegroundColorAttributeName));
    if (plist.contains(kCTStrokeColorAttributeName))
        a.strokeColor = createCGColorFromPropertyList(plist.value(kCTStrokeColorAttributeName));
    if (plist.contains(kCTUnderlineColorAttributeName))
        a.underlineColor = createCGColorFromPropertyList(plist.value(kCTUnderlineColorAttributeName));
    if (auto paragraph = platform::plistDict(plist, kCTParagraphStyleAttributeName)) {
        CTParagraphStyle style;
        for (const ParagraphKey &key : kParagraphKeys) {
            const QVariant v = paragraph->value(QLatin1String(key.name));
            // A number that is absent, not finite or larger than 1e9 in size is skipped;
            // paragraphStyleOf() then keeps its default for that setting.
            if (auto number = finiteNumber(v); number && std::abs(*number) <= 1e9)
                style.setValue(key.specifier, *number);
        }
        a.paragraphStyle = style;
    }
    const QVariant cell = plist.value(KTAttachmentCellAttributeName);
    // An absent key gives an invalid QVariant, which cannot convert, so no separate check is
    // needed. What is kept is the decoded cell's attachment, not the cell.
    if (cell.canConvert<platform::ArchivedObject>()) {
        if (auto decoded = KTAttachmentCell::decode(cell.value<platform::ArchivedObject>()))
            a.attachment = decoded->attachment();
    }
    return a;
}

QVariant Serialization::propertyListFromCGColor(const std::optional<Color> &color)
{
    if (!color)
        return QVariant();
    return MacSerialization::propertyListFromNSColor(*color);
}

std::optional<Color> Serialization::createCGColorFromPropertyList(const QVariant &plist)
{
    const auto list = platform::plistArray(plist);
    if (!list)
        return std::nullopt;
    std::array<double, 4> c{};
    const qsizetype n = std::min<qsizetype>(list->size(), 4);
    for (qsizetype i = 0; i < n; ++i) {
        const auto d = finiteNumber(list->at(i));
        if (!d)
            return std::nullopt;
        c[size_t(i)] = double(float(*d));
    }
    switch (n) {
    case 0:
        return Color::deviceRGB(0.5, 0.5, 0.5, 1.0);
    case 1:
        return Color::deviceRGB(c[0], c[0], c[0], 1.0);
    case 2:
        return Color::deviceRGB(c[0], c[0], c[0], c[1]);
    case 3:
        return Color::deviceRGB(c[0], c[1], c[2], 1.0);
    default:
        return Color::deviceRGB(c[0], c[1], c[2], c[3]);
    }
}

// Uses the archived value forms but keys them by specifier instead of name. No style and a style
// without settings both give an empty map.
QMap<int, QVariant> Serialization::paragraphDictionaryFrom(const std::optional<CTParagraphStyle> &style)
{
    QMap<int, QVariant> result;
    if (!style)
        return result;
    for (const ParagraphKey &key : kParagraphKeys) {
        if (auto v = style->value(key.specifier))
            result.insert(key.specifier, archivedSetting(key.specifier, *v));
    }
    return result;
}

CTParagraphStyle Serialization::createParagraphStyleFromDictionary(const QMap<int, QVariant> &dictionary)
{
    CTParagraphStyle style;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        // Keys come from the caller, so isSetting() filters out specifiers that are not settings;
        // non-finite numbers are dropped too.
        if (auto number = finiteNumber(it.value()); number && CTParagraphStyle::isSetting(it.key()))
            style.setValue(it.key(), *number);
    }
    return style;
}

// --- Cells and plain text. ---

qsizetype Serialization::indexOfCell(const AttributedString &text, const KTAttachmentCell *cell)
{
    for (const auto &[index, attachment] : text.attachments()) {
        // Cells are matched by identity, not content. The test of `cell` matters: without it, a
        // null argument would match the first attachment that has no cell instead of giving
        // NSNotFound.
        if (cell && attachmentCellOf(attachment).get() == cell)
            return index;
    }
    return NSNotFound;
}

QList<std::shared_ptr<KTAttachmentCell>> Serialization::attachmentCells(const AttributedString &text)
{
    return attachmentCellsInRange(text, {0, text.length()});
}

QList<std::shared_ptr<KTAttachmentCell>> Serialization::attachmentCellsInRange(const AttributedString &text,
                                                                              TextRange range)
{
    QList<std::shared_ptr<KTAttachmentCell>> cells;
    // Lists one cell per run, in the order the runs are visited, so a cell shared by two runs
    // appears twice.
    text.enumerateRuns(range, [&cells](const TextAttributes &attributes, TextRange) {
        if (auto cell = attachmentCellOf(attributes.attachment))
            cells.append(cell);
        return true;
    });
    return cells;
}

QString Serialization::plainText(const AttributedString &text)
{
    QString result;
    result.reserve(text.length());
    for (const auto &run : text.runs()) {
        // A cell's string replaces the whole run, so the result can differ in length from the
        // text, and indexes into one do not fit the other.
        if (auto cell = attachmentCellOf(run.attributes->attachment))
            result += cell->stringRepresentation();
        else
            result += QStringView(text.string()).mid(run.start, run.length);
    }
    return result;
}

AttributedString Serialization::attributedStringWithFontSize(const AttributedString &text, double size,
                                                             const std::optional<Color> &color)
{
    AttributedString result = text;
    // Works on the copy, so `text` stays as it is. Runs without a font are not given one, and
    // without `color` the colours stay.
    result.modifyAttributes({0, text.length()}, [size, &color](TextAttributes &a) {
        if (a.font)
            a.font->pointSize = size;
        if (color)
            a.foregroundColor = *color;
    });
    return result;
}

platform::Size Serialization::size(const AttributedString &text)
{
    return size(MacSerialization::CoreTextFromNSTextStorage(text));
}

platform::Size Serialization::size(const CTAttributedString &text)
{
    const CTLine line = CTTypesetter::singleLine(text);
    if (!line.isValid())
        return {0, 0};
    // The height gets 2 points on top of the line's own: ascent 9, descent 3 and leading 1 make
    // 15. An invalid line has already returned 0 x 0, without them.
    return {line.width(), line.ascent() + line.descent() + line.leading() + 2.0};
}

// --- Conversions. ---

QVariant MacSerialization::propertyListFromNSColor(const Color &color)
{
    const auto rgb = color.converted(platform::ColorSpace::DeviceRGB);
    // A colour that cannot be converted is written as transparent black. The list has four
    // components either way, so createCGColorFromPropertyList() takes its last case.
    const std::array<double, 4> c = rgb ? rgb->rgba() : std::array<double, 4>{0, 0, 0, 0};
    return QVariantList{float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

CTAttributedString MacSerialization::CoreTextFromNSTextStorage(const AttributedString &text)
{
    CTAttributedString result;
    for (const auto &run : text.runs())
        result.append(text.string().mid(run.start, run.length), CTAttributesFromNSAttributes(*run.attributes));
    return result;
}

AttributedString MacSerialization::CoreTextToNSTextStorage(const CTAttributedString &text)
{
    AttributedString::Builder builder;
    builder.reserve(text.length());
    for (const auto &run : text.runs())
        builder.append(QStringView(text.string()).mid(run.range.location, run.range.length),
                       std::make_shared<const TextAttributes>(CTAttributesToNSAttributes(run.attributes)));
    return builder.take();
}

// characterShape, foregroundColorFromContext and verticalForms are not filled here and stay unset.
// Colours pass through the property-list form, so they are device RGB in float precision before
// they are archived.
CTAttributes MacSerialization::CTAttributesFromNSAttributes(const TextAttributes &attributes)
{
    CTAttributes a;
    a.kern = attributes.kern;
    a.ligature = attributes.ligature;
    a.strokeWidth = attributes.strokeWidth;
    a.superscript = attributes.superscript;
    a.underlineStyle = attributes.underlineStyle;
    if (attributes.font)
        a.font = CoreTextExtension::createCTFont(*attributes.font);
    a.foregroundColor = throughPropertyList(attributes.foregroundColor);
    if (attributes.paragraphStyle)
        a.paragraphStyle = paragraphStyleOf(*attributes.paragraphStyle);
    a.strokeColor = throughPropertyList(attributes.strokeColor);
    a.underlineColor = throughPropertyList(attributes.underlineColor);
    a.attachment = attributes.attachment;
    return a;
}

// The way back carries over neither characterShape, foregroundColorFromContext nor verticalForms.
// Colours are copied as they are, without the property-list step of the other direction.
TextAttributes MacSerialization::CTAttributesToNSAttributes(const CTAttributes &a)
{
    TextAttributes result;
    result.kern = a.kern;
    result.ligature = a.ligature;
    result.strokeWidth = a.strokeWidth;
    result.superscript = a.superscript;
    result.underlineStyle = a.underlineStyle;
    if (a.font) {
        // If no font can be made, the run is left without one and the other attributes still
        // apply.
        if (auto font = CoreTextExtension::fontWithCTFont(*a.font))
            result.font = *font;
    }
    result.foregroundColor = a.foregroundColor;
    result.strokeColor = a.strokeColor;
    result.underlineColor = a.underlineColor;
    if (a.paragraphStyle)
        result.setParagraphStyle(paragraphStyleOf(*a.paragraphStyle));
    result.attachment = a.attachment;
    return result;
}
