// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/rtf-inspect/inspectjson.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <unordered_map>

namespace rtfinspect {

using namespace platform;

namespace {

// Writes a rich text document as one JSON object, handed piece by piece to a callback: document
// attributes first, then the runs, then the text. The small helpers turn enums, colors, sizes,
// styles and attachments into JSON values, and the two attribute functions combine them, leaving
// out what is not set. writeDocumentJson() puts the outer object together by hand, so the runs go
// out one at a time rather than as one large tree. File contents appear as a size and a hash, not
// as data.
QString spaceName(ColorSpace space)
{
    switch (space) {
    case ColorSpace::CalibratedRGB: return QStringLiteral("calibratedRGB");
    case ColorSpace::DeviceRGB: return QStringLiteral("deviceRGB");
    case ColorSpace::GenericRGB: return QStringLiteral("genericRGB");
    case ColorSpace::SRGB: return QStringLiteral("sRGB");
    case ColorSpace::CalibratedWhite: return QStringLiteral("calibratedWhite");
    case ColorSpace::DeviceWhite: return QStringLiteral("deviceWhite");
    case ColorSpace::Pattern: return QStringLiteral("pattern");
    }
    // The switch has no default label, so a compiler can warn when a new color space lacks a name.
    // A value outside the enum ends here with an empty string.
    return {};
}

// The number of components depends on the color, so a reader needs the space to know what they
// mean.
QJsonObject colorJson(const Color &c)
{
    QJsonArray components;
    for (int i = 0; i < c.componentCount(); ++i)
        components.append(c.component(i));
    return {{QStringLiteral("space"), spaceName(c.space())}, {QStringLiteral("components"), components}};
}

QJsonObject sizeJson(const Size &s)
{
    return {{QStringLiteral("width"), s.width}, {QStringLiteral("height"), s.height}};
}

// The enum's number is the index into the table, so the names must stay in the enum's order and
// cover each value: 2 gives "swiss". A new class needs its name added at the same position.
QString familyClassName(FontFamilyClass c)
{
    static const char *const names[] = {"nil", "roman", "swiss", "modern", "script", "decor", "tech", "bidi"};
    return QString::fromLatin1(names[int(c)]);
}

// Indexed by the enum's number as in familyClassName(); the values must lie between 0 and 4.
QString alignmentName(TextAlignment a)
{
    static const char *const names[] = {"left", "right", "center", "justified", "natural"};
    return QString::fromLatin1(names[int(a)]);
}

// Same rule as the tables above, with values from 0 to 3: 3 gives "decimal".
QString tabKindName(TextTab::Kind k)
{
    static const char *const names[] = {"left", "center", "right", "decimal"};
    return QString::fromLatin1(names[int(k)]);
}

// Unlike the character attributes, every entry is written, with empty arrays when there are no
// tabs or lists. Writing direction and line break mode go out as plain numbers, so renumbering
// those enums changes the output. The order of the entries here doesn't matter, as QJsonObject
// sorts its keys.
QJsonObject paragraphStyleJson(const ParagraphStyle &p)
{
    QJsonArray tabs;
    for (const TextTab &t : p.tabStops)
        tabs.append(
            QJsonObject{{QStringLiteral("kind"), tabKindName(t.kind)}, {QStringLiteral("location"), t.location}});
    QJsonArray lists;
    for (const TextList &l : p.textLists)
        lists.append(QJsonObject{{QStringLiteral("markerFormat"), l.markerFormat},
                                 {QStringLiteral("startingItemNumber"), l.startingItemNumber}});
    return {
        {QStringLiteral("alignment"), alignmentName(p.alignment)},
        {QStringLiteral("firstLineHeadIndent"), p.firstLineHeadIndent},
        {QStringLiteral("headIndent"), p.headIndent},
        {QStringLiteral("tailIndent"), p.tailIndent},
        {QStringLiteral("tabStops"), tabs},
        {QStringLiteral("defaultTabInterval"), p.defaultTabInterval},
        {QStringLiteral("lineSpacing"), p.lineSpacing},
        {QStringLiteral("lineHeightMultiple"), p.lineHeightMultiple},
        {QStringLiteral("minimumLineHeight"), p.minimumLineHeight},
        {QStringLiteral("maximumLineHeight"), p.maximumLineHeight},
        {QStringLiteral("paragraphSpacing"), p.paragraphSpacing},
        {QStringLiteral("paragraphSpacingBefore"), p.paragraphSpacingBefore},
        {QStringLiteral("baseWritingDirection"), int(p.baseWritingDirection)},
        {QStringLiteral("lineBreakMode"), int(p.lineBreakMode)},
        {QStringLiteral("textLists"), lists},
    };
}

// Calls itself for each child, so a nested directory becomes a nested object. Whatever is not a
// regular file is treated as a directory. Children are keyed by their name in the parent, while
// fileName holds the preferred name, and the two may differ.
QJsonObject fileWrapperJson(const FileWrapper &w)
{
    QJsonObject o{{QStringLiteral("fileName"), w.preferredFilename()}};
    if (w.isRegularFile()) {
        const QByteArray bytes = w.regularFileContents();
        o.insert(QStringLiteral("kind"), QStringLiteral("file"));
        o.insert(QStringLiteral("size"), qint64(bytes.size()));
        // The hash lets two outputs be compared for equal contents without carrying the bytes; it
        // is written as 64 lower-case hex digits.
        o.insert(QStringLiteral("sha256"),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    } else {
        QJsonObject children;
        for (const auto &[name, child] : w.fileWrappers())
            children.insert(name, fileWrapperJson(child));
        o.insert(QStringLiteral("kind"), QStringLiteral("directory"));
        o.insert(QStringLiteral("children"), children);
    }
    return o;
}

} // namespace

// Each test asks whether the attribute is present, not whether its value is zero: a kern set to 0
// is written as 0, while an unset one has no key. A run without attributes gives an empty object.
QJsonObject attributesJson(const TextAttributes &a)
{
    QJsonObject o;
    const auto put = [&](const char *key, const QJsonValue &v) { o.insert(QLatin1String(key), v); };
    if (a.font)
        put("font",
            QJsonObject{{QStringLiteral("name"), a.font->name},
                        {QStringLiteral("size"), a.font->pointSize},
                        {QStringLiteral("bold"), a.font->bold},
                        {QStringLiteral("italic"), a.font->italic},
                        {QStringLiteral("familyClass"), familyClassName(a.font->familyClass)},
                        {QStringLiteral("charset"), a.font->charset}});
    if (a.foregroundColor)
        put("foregroundColor", colorJson(*a.foregroundColor));
    if (a.backgroundColor)
        put("backgroundColor", colorJson(*a.backgroundColor));
    if (a.underlineStyle)
        put("underlineStyle", *a.underlineStyle);
    if (a.underlineColor)
        put("underlineColor", colorJson(*a.underlineColor));
    if (a.strikethroughStyle)
        put("strikethroughStyle", *a.strikethroughStyle);
    if (a.strikethroughColor)
        put("strikethroughColor", colorJson(*a.strikethroughColor));
    if (a.strokeWidth)
        put("strokeWidth", *a.strokeWidth);
    if (a.strokeColor)
        put("strokeColor", colorJson(*a.strokeColor));
    if (a.baselineOffset)
        put("baselineOffset", *a.baselineOffset);
    if (a.superscript)
        put("superscript", *a.superscript);
    if (a.kern)
        put("kern", *a.kern);
    if (a.ligature)
        put("ligature", *a.ligature);
    if (a.obliqueness)
        put("obliqueness", *a.obliqueness);
    if (a.expansion)
        put("expansion", *a.expansion);
    if (a.shadow)
        put("shadow",
            QJsonObject{{QStringLiteral("offsetX"), a.shadow->offsetX},
                        {QStringLiteral("offsetY"), a.shadow->offsetY},
                        {QStringLiteral("blurRadius"), a.shadow->blurRadius}});
    if (a.link)
        put("link", *a.link);
    if (a.paragraphStyle)
        put("paragraphStyle", paragraphStyleJson(*a.paragraphStyle));
    if (a.attachment) {
        // The file's description is itself the attachment object; bounds joins fileName and kind
        // in it, and is left out when the attachment has none.
        QJsonObject attachment = fileWrapperJson(a.attachment->fileWrapper());
        if (const auto bounds = a.attachment->bounds())
            attachment.insert(QStringLiteral("bounds"), sizeJson(*bounds));
        put("attachment", attachment);
    }
    return o;
}

// The document type is the one entry that is always written, and any type other than RTFD is
// reported as RTF. The rest follow the rule of attributesJson(): no key means not set.
QJsonObject documentAttributesJson(const DocumentAttributes &d)
{
    QJsonObject o{{QStringLiteral("documentType"),
                   d.documentType == DocumentType::RTFD ? QStringLiteral("RTFD") : QStringLiteral("RTF")}};
    const auto put = [&](const char *key, const QJsonValue &v) { o.insert(QLatin1String(key), v); };
    if (d.comment)
        put("comment", *d.comment);
    if (d.backgroundColor)
        put("backgroundColor", colorJson(*d.backgroundColor));
    if (d.viewSize)
        put("viewSize", sizeJson(*d.viewSize));
    if (d.paperSize)
        put("paperSize", sizeJson(*d.paperSize));
    if (d.margins)
        put("margins",
            QJsonObject{{QStringLiteral("top"), d.margins->top},
                        {QStringLiteral("left"), d.margins->left},
                        {QStringLiteral("bottom"), d.margins->bottom},
                        {QStringLiteral("right"), d.margins->right}});
    if (d.viewMode)
        put("viewMode", *d.viewMode);
    if (d.viewZoom)
        put("viewZoom", *d.viewZoom);
    if (d.readOnly)
        put("readOnly", *d.readOnly);
    if (d.defaultTabInterval)
        put("defaultTabInterval", *d.defaultTabInterval);
    // An array of objects, not one object keyed by keyword: this keeps the fields in their order,
    // and two fields with the same keyword both appear.
    if (!d.otherInfo.isEmpty()) {
        QJsonArray info;
        for (const InfoField &f : d.otherInfo)
            info.append(QJsonObject{{QStringLiteral("keyword"), QString::fromLatin1(f.keyword)},
                                    {QStringLiteral("value"), f.value},
                                    {QStringLiteral("raw"), f.isRaw}});
        put("otherInfo", info);
    }
    return o;
}

// Stops at the first write that returns false and returns false itself. What was written by then
// stays with the receiver and is not complete JSON, because the last write closes the array and
// the object. The callback must not be empty, since calling an empty std::function throws.
bool writeDocumentJson(const RichTextDocument &document, const std::function<bool(const QByteArray &)> &write)
{
    // Compact output holds no line breaks, so each run takes exactly one line.
    const auto compact = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    if (!write("{\n\"documentAttributes\": " + compact(documentAttributesJson(document.attributes)) + ",\n\"runs\": ["))
        return false;
    // Runs share their attribute sets: each set is made into JSON once.
    std::unordered_map<const TextAttributes *, QByteArray> attributeTexts;
    // Chooses the separator put before a run: a line break for the first, a comma and a line break
    // for later ones. No comma is left over at the end, and without runs the array is simply
    // empty.
    bool first = true;
    for (const AttributedString::Run &run : document.text.runs()) {
        // Looked up by address, not by contents: 1000 runs sharing 3 sets need 3 conversions, but
        // equal sets at different addresses are converted separately. The addresses stay valid
        // because the document outlives the map.
        auto it = attributeTexts.find(run.attributes.get());
        if (it == attributeTexts.end())
            it = attributeTexts.emplace(run.attributes.get(), compact(attributesJson(*run.attributes))).first;
        // The members in the order QJsonObject writes them.
        const QByteArray line = (first ? "\n" : ",\n") + ("{\"attributes\":" + it->second) + ",\"length\":"
                                + QByteArray::number(run.length) + ",\"location\":" + QByteArray::number(run.start) + "}";
        // A run of length 3 at 5 without attributes arrives as
        // {"attributes":{},"length":3,"location":5}, after its separator.
        if (!write(line))
            return false;
        first = false;
    }
    // A string is only written inside an array or object: strip the brackets around it.
    const QByteArray text = QJsonDocument(QJsonArray{document.text.string()}).toJson(QJsonDocument::Compact);
    // For the text ab the array is ["ab"], 6 bytes; taking 4 from position 1 leaves "ab" with its
    // quotes and escapes.
    return write("\n],\n\"text\": " + text.mid(1, text.size() - 2) + "\n}\n");
}

} // namespace rtfinspect
