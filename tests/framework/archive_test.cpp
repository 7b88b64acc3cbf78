// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/attributedstringserialization.h"

#include "framework/ktcheckboxattachmentcell.h"
#include "platform/data/keyedarchive.h"
#include "platform/data/propertylist.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using platform::AttributedString;
using platform::Color;
using platform::TextAttributes;
using platform::TextRange;

namespace {

// Attributes with a right alignment and a spacing of 6, so that a lost paragraph style shows up.
// The colour parts are exact binary fractions and survive a change between float and double, which
// lets the tests compare with plain equality.
TextAttributes styled(double size = 14)
{
    TextAttributes a;
    a.font = platform::Font{QStringLiteral("DejaVuSans"), size};
    a.foregroundColor = Color::deviceRGB(0.25, 0.5, 0.75, 1);
    platform::ParagraphStyle paragraph;
    paragraph.alignment = platform::TextAlignment::Right;
    paragraph.paragraphSpacing = 6;
    a.setParagraphStyle(paragraph);
    return a;
}

/// The archive's root dictionary as stored.
QVariantMap rootOf(const QByteArray &data)
{
    platform::UnarchiveOptions options;
    options.allowedClasses = KTAttachmentCell::cellClassNames();
    const auto value = platform::unarchivedValue(data, options);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded here
    // and an empty map goes back to the caller.
    EXPECT_TRUE(value);
    return value ? value->toMap() : QVariantMap();
}

QByteArray archiveOf(const QVariant &root)
{
    return platform::archivedData(root).value_or(QByteArray());
}

} // namespace

// Pins the stored format, not just the round trip: the root holds the text under "String" and the
// attributes of a run under its range, written as "{location, length}". Changing a key or a value
// type here would make existing archives unreadable.
TEST(TextArchive, LayoutOfTheRoot)
{
    EXPECT_EQ(rootOf(Serialization::serializedRepresentation(AttributedString())),
              (QVariantMap{{"String", QString()}}));

    const AttributedString uniform(QStringLiteral("Hello world"), styled());
    const QVariantMap root = rootOf(Serialization::serializedRepresentation(uniform));
    // "Hello world" has 11 characters in one run, hence the single range key. QVariantMap sorts
    // its keys, and "S" comes before "{".
    EXPECT_EQ(root.keys(), (QStringList{"String", "{0, 11}"}));
    const QVariantMap run = root.value("{0, 11}").toMap();
    EXPECT_EQ(run.value(kCTFontAttributeName).toMap(),
              (QVariantMap{{kCTFontPostScriptNameKey, "DejaVuSans"}, {KTFontSizeKey, 14.0}}));
    EXPECT_EQ(run.value(kCTForegroundColorAttributeName).toList(), (QVariantList{0.25, 0.5, 0.75, 1.0}));
    const QVariantMap paragraph = run.value(kCTParagraphStyleAttributeName).toMap();
    // Numbers are stored for the enumerations; Right is 1.
    EXPECT_EQ(paragraph.value("kCTParagraphStyleSpecifierAlignment"), QVariant(qint64(1)));
    // The natural writing direction, -1, is stored as its unsigned byte.
    EXPECT_EQ(paragraph.value("kCTParagraphStyleSpecifierBaseWritingDirection").toDouble(), 255);
    EXPECT_EQ(paragraph.value("kCTParagraphStyleSpecifierParagraphSpacing").toDouble(), 6);
    // styled() sets only two paragraph values, but the full set of 13 is written, defaults
    // included.
    EXPECT_EQ(paragraph.size(), 13);
}

TEST(TextArchive, RoundTrips)
{
    TextAttributes tabs = styled(12);
    // The style is copied, changed and set again as a whole, so the alignment and spacing from
    // styled() stay next to the tab stop.
    platform::ParagraphStyle withTabs = *tabs.paragraphStyle;
    withTabs.tabStops = {{platform::TextTab::Kind::Left, 36}};
    tabs.setParagraphStyle(withTabs);
    TextAttributes plain;
    TextAttributes underlined = styled(20);
    underlined.underlineStyle = platform::LineStyle::Single;
    underlined.kern = 1.5;
    underlined.underlineColor = Color::deviceRGB(1, 0, 0, 0.5);

    // The runs start at 0, 6, 12 and 18. The indexes checked below, 0, 7, 12 and length - 1 = 21,
    // therefore fall into one run each.
    AttributedString text;
    text.append(QStringLiteral("First "), styled());
    text.append(QStringLiteral("plain "), plain);
    text.append(QStringLiteral("under\n"), underlined);
    text.append(QStringLiteral("tabs"), tabs);

    const auto back = Serialization::attributedStringFromData(Serialization::serializedRepresentation(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->string(), text.string());
    // Neighbouring runs must neither merge nor split on the way through the archive.
    ASSERT_EQ(back->runs().size(), text.runs().size());
    EXPECT_EQ(back->attributesAt(0), styled());
    // A run without attributes must come back empty, not filled with a default font or colour.
    EXPECT_TRUE(back->attributesAt(7).isEmpty());
    EXPECT_EQ(back->attributesAt(12), underlined);
    // Tab stops are not archived; the rest of the paragraph is.
    const TextAttributes lastRun = back->attributesAt(text.length() - 1);
    EXPECT_TRUE(lastRun.paragraphStyle->tabStops.isEmpty());
    EXPECT_EQ(lastRun.paragraphStyle->alignment, platform::TextAlignment::Right);
    EXPECT_EQ(lastRun.paragraphStyle->baseWritingDirection, platform::WritingDirection::Natural);
}

TEST(TextArchive, TextWithNulCharactersKeepsThem)
{
    // Five characters with the NUL at index 2. Code that treated the text as a C string would stop
    // after "ab"; index 4, the "d", proves that the attributes reach past the NUL as well.
    const QString withNul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    const auto back = Serialization::attributedStringFromData(
        Serialization::serializedRepresentation(AttributedString(withNul, styled())));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->string(), withNul);
    EXPECT_EQ(back->attributesAt(4), styled());
}

// Both attachments sit on the same control character, the checkbox at index 1 and the picture at
// index 2. Only the attribute tells them apart: one attachment carries a cell, the other does not.
TEST(TextArchive, CheckboxCellsTravelPictureAttachmentsDoNot)
{
    auto box = std::make_shared<KTCheckboxAttachmentCell>();
    box->setState(1);
    TextAttributes withBox;
    withBox.attachment = box->attachment();
    TextAttributes withPicture;
    withPicture.attachment = std::make_shared<platform::TextAttachment>();
    AttributedString text;
    text.append(QStringLiteral("a"), TextAttributes{});
    text.append(KTAttachmentCell::controlCharacter(), withBox);
    text.append(KTAttachmentCell::controlCharacter(), withPicture);

    EXPECT_EQ(Serialization::indexOfCell(text, box.get()), 1);
    EXPECT_EQ(Serialization::attachmentCells(text).size(), 1);
    // The range begins after the checkbox and runs past the end of the three-character text. It
    // must give an empty list.
    EXPECT_TRUE(Serialization::attachmentCellsInRange(text, {2, 5}).isEmpty());
    // In plain text a cell is replaced by its own string, while an attachment without a cell
    // becomes the object replacement character U+FFFC.
    EXPECT_EQ(Serialization::plainText(text), "a" + box->stringRepresentation() + QChar(0xFFFC));

    const auto back = Serialization::attributedStringFromData(Serialization::serializedRepresentation(text));
    ASSERT_TRUE(back);
    const auto cells = Serialization::attachmentCells(*back);
    ASSERT_EQ(cells.size(), 1);
    // The cast checks that the cell's concrete class is restored, not only some attachment cell.
    const auto decoded = std::dynamic_pointer_cast<KTCheckboxAttachmentCell>(cells.first());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqualToCell(*box));
    EXPECT_TRUE(decoded->checked());
    EXPECT_FALSE(back->attributesAt(2).attachment);
    // An equal cell is not the same cell.
    EXPECT_EQ(Serialization::indexOfCell(*back, box.get()), NSNotFound);
    // The lookup goes by identity, so the decoded cell is found at its old place while the equal
    // original above is not.
    EXPECT_EQ(Serialization::indexOfCell(*back, decoded.get()), 1);
}

TEST(TextArchive, ColourLists)
{
    struct Case {
        QVariant plist;
        std::optional<Color> colour;
    };
    // The length of the list decides its meaning: one number is a grey, two a grey with alpha,
    // three RGB, four RGB with alpha. Further numbers are ignored, and an empty list gives an
    // opaque middle grey. A value that is no list, or an entry that is no finite number, gives no
    // colour.
    const Case cases[] = {
        {QVariantList{}, Color::deviceRGB(0.5, 0.5, 0.5, 1)},
        {QVariantList{0.25}, Color::deviceRGB(0.25, 0.25, 0.25, 1)},
        {QVariantList{0.25, 0.5}, Color::deviceRGB(0.25, 0.25, 0.25, 0.5)},
        {QVariantList{0.25, 0.5, 0.75}, Color::deviceRGB(0.25, 0.5, 0.75, 1)},
        {QVariantList{0.25, 0.5, 0.75, 0.125}, Color::deviceRGB(0.25, 0.5, 0.75, 0.125)},
        {QVariantList{0.25, 0.5, 0.75, 0.125, 9.0}, Color::deviceRGB(0.25, 0.5, 0.75, 0.125)},
        {QVariantList{QStringLiteral("red")}, std::nullopt},
        {QVariantList{qQNaN()}, std::nullopt},
        {QVariant(0.5), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Serialization::createCGColorFromPropertyList(c.plist), c.colour) << c.plist.toString().toStdString();
    // A pattern has no components to store, so four zeros stand in for it. No colour at all gives
    // an invalid variant, which differs from a list of zeros.
    EXPECT_EQ(Serialization::propertyListFromCGColor(Color::pattern()), (QVariantList{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(Serialization::propertyListFromCGColor(std::nullopt).isValid());
}

TEST(TextArchive, HostileInputGivesNothingOrSkipsTheDamage)
{
    // A run taken from a real archive. Since its content is known to decode, a range below that is
    // skipped must have been skipped because of its key.
    const QVariantMap goodRun = rootOf(Serialization::serializedRepresentation(AttributedString("abc", styled())))
                                    .value("{0, 3}")
                                    .toMap();
    // Whole archives that give nothing.
    QVariantList cyclic;
    // From the top: no bytes, bytes in no known format, a property list that is not a keyed
    // archive, a root that is a list, a missing "String", a "String" that is a number, an object
    // of a class that is not allowed, and 9 MiB of filler. The object of the wrong class spoils
    // the whole archive, even though the text beside it is good.
    const QByteArray nothing[] = {
        QByteArray(),
        QByteArray("not an archive"),
        platform::writePropertyList(QVariantMap{{"String", "x"}}, platform::PlistFormat::Binary).value(),
        archiveOf(QVariantList{QStringLiteral("String")}),
        archiveOf(QVariantMap{{"Strung", "abc"}}),
        archiveOf(QVariantMap{{"String", qint64(5)}}),
        archiveOf(QVariantMap{{"String", "abc"},
                              {"{0, 3}", QVariant::fromValue(platform::ArchivedObject{{"NSURL"}, {}})}}),
        QByteArray(9 * 1024 * 1024, 'b'),
    };
    for (const QByteArray &data : nothing)
        EXPECT_FALSE(Serialization::attributedStringFromData(data)) << data.left(40).toStdString();

    // Keys that are skipped, the rest read.
    const QVariantMap root{{"String", "abcdef"},
                           {"{0, 3}", goodRun},
                           {"{3, 0}", goodRun},
                           {"{4, 9}", goodRun},
                           {"{-1, 2}", goodRun},
                           {"{9223372036854775807, 9223372036854775807}", goodRun},
                           {"{3, 1} trailing", goodRun},
                           {"{3, 1}", QStringLiteral("not a dictionary")},
                           {"{5, 1}", QVariantMap{{kCTFontAttributeName, QStringLiteral("DejaVuSans")},
                                                  {kCTForegroundColorAttributeName, QVariantList{"x"}},
                                                  {kCTKernAttributeName, QStringLiteral("wide")},
                                                  {kCTParagraphStyleAttributeName, QVariantMap{{"kCTParagraphStyleSpecifierAlignment", "right"}}},
                                                  {KTAttachmentCellAttributeName, QStringLiteral("cell")}}}};
    // Only "{0, 3}" and "{5, 1}" name usable runs with a dictionary. "{4, 9}" would end at 13 in a
    // text of 6, and the sum of the two largest 64-bit numbers overflows, so the range check must
    // not simply add them.
    const auto text = Serialization::attributedStringFromData(archiveOf(root));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "abcdef");
    EXPECT_EQ(text->attributesAt(0), styled());
    // Characters 3 and 4 were named only by skipped keys and so keep no attributes.
    for (qsizetype i = 3; i < 5; ++i)
        EXPECT_TRUE(text->attributesAt(i).isEmpty()) << i;
    // The range of this run is good but its values have the wrong types. Each is dropped by
    // itself; the paragraph style stays, with its unreadable alignment left at Natural.
    const TextAttributes damaged = text->attributesAt(5);
    EXPECT_FALSE(damaged.font);
    EXPECT_FALSE(damaged.foregroundColor);
    EXPECT_FALSE(damaged.kern);
    EXPECT_FALSE(damaged.attachment);
    ASSERT_TRUE(damaged.paragraphStyle);
    EXPECT_EQ(damaged.paragraphStyle->alignment, platform::TextAlignment::Natural);
}

TEST(TextArchive, ArchivesWithCyclesOrDeepNestingAreRefused)
{
    // Hand-made object graphs: a dictionary that holds itself, and a chain of arrays deeper than allowed.
    auto archive = [](const QVariantList &objects) {
        // "$top" points to object 1 as the root. References are indexes into "$objects", where
        // "$null" takes index 0, so the position of each entry in the lists below matters.
        const QVariantMap plist{{"$archiver", "NSKeyedArchiver"},
                                {"$top", QVariantMap{{"root", QVariant::fromValue(platform::PlistUid{1})}}},
                                {"$objects", objects}};
        return platform::writePropertyList(plist, platform::PlistFormat::Binary).value();
    };
    const QVariant dictClass = QVariantMap{{"$classname", "NSDictionary"}, {"$classes", QStringList{"NSDictionary"}}};
    const QVariant arrayClass = QVariantMap{{"$classname", "NSArray"}, {"$classes", QStringList{"NSArray"}}};
    const auto uid = [](quint64 v) { return QVariant::fromValue(platform::PlistUid{v}); };
    // Object 1 is a dictionary whose key is object 3, "String", and whose value is object 1 again.
    // Following it without a check for cycles would never end.
    const QByteArray selfHolding = archive({"$null",
                                            QVariantMap{{"NS.keys", QVariantList{uid(3)}},
                                                        {"NS.objects", QVariantList{uid(1)}},
                                                        {"$class", uid(2)}},
                                            dictClass, "String"});
    EXPECT_FALSE(Serialization::attributedStringFromData(selfHolding));
    // Arrays fill indexes 1 to 100, each holding the next one; the last holds the leaf at 101, and
    // their class is at 102. Changing the depth moves both of these indexes.
    QVariantList deep{"$null"};
    for (int i = 1; i <= 100; ++i)
        deep.append(QVariantMap{{"NS.objects", QVariantList{uid(quint64(i + 1))}}, {"$class", uid(102)}});
    deep.append("leaf");
    deep.append(arrayClass);
    platform::UnarchiveOptions options;
    // Asks the unarchiver directly. The text decoder refuses a root that is an array anyway, so
    // going through it would not show that the depth was the reason.
    EXPECT_FALSE(platform::unarchivedValue(archive(deep), options));
    // The array refers to object 99 in a table of three objects.
    const QByteArray outOfRange = archive({"$null", QVariantMap{{"NS.objects", QVariantList{uid(99)}}, {"$class", uid(2)}},
                                           arrayClass});
    EXPECT_FALSE(platform::unarchivedValue(outOfRange, options));
}

TEST(TextArchive, ConversionsAndCopies)
{
    EXPECT_EQ(Serialization::attributedStringWithFontSize(AttributedString(), 30, std::nullopt), AttributedString());
    AttributedString text;
    text.append(QStringLiteral("big "), styled(14));
    text.append(QStringLiteral("none"), TextAttributes{});
    // The size replaces that of an existing font and keeps its name. The run without a font, which
    // starts at index 4, gets none, but the colour is applied to it too.
    const AttributedString copy = Serialization::attributedStringWithFontSize(text, 30, Color::deviceRGB(1, 0, 0, 1));
    EXPECT_EQ(copy.attributesAt(0).font->pointSize, 30);
    EXPECT_EQ(copy.attributesAt(0).font->name, "DejaVuSans");
    EXPECT_FALSE(copy.attributesAt(5).font);
    EXPECT_EQ(copy.attributesAt(5).foregroundColor, Color::deviceRGB(1, 0, 0, 1));

    // Both directions keep what both vocabularies have.
    const CTAttributedString ct = MacSerialization::CoreTextFromNSTextStorage(text);
    EXPECT_EQ(ct.attributesAt(0).font->postScriptName(), "DejaVuSans");
    EXPECT_EQ(ct.attributesAt(0).paragraphStyle->value(CTParagraphStyle::ParagraphSpacing), 6);
    // Equality of the whole text also covers the second run: the conversion must not add
    // attributes to it in either direction.
    EXPECT_EQ(MacSerialization::CoreTextToNSTextStorage(ct), text);

    // This form is keyed by specifier number instead of by name. Key 0 is the alignment, with the
    // same 1 for Right that the archive stores.
    const QMap<int, QVariant> numeric = Serialization::paragraphDictionaryFrom(ct.attributesAt(0).paragraphStyle);
    EXPECT_EQ(numeric.value(0), QVariant(qint64(1)));
    EXPECT_EQ(Serialization::createParagraphStyleFromDictionary(numeric), *ct.attributesAt(0).paragraphStyle);
    EXPECT_TRUE(Serialization::paragraphDictionaryFrom(std::nullopt).isEmpty());
}

TEST(TextArchive, SizeMeasuresOneLine)
{
    EXPECT_EQ(Serialization::size(AttributedString()), (platform::Size{0, 0}));
    const AttributedString one(QStringLiteral("one line"), styled(20));
    const AttributedString two(QStringLiteral("one line\nand another paragraph"), styled(20));
    const platform::Size a = Serialization::size(one), b = Serialization::size(two);
    // The expected numbers come from the same font conversion, so the test does not depend on the
    // metrics of the font that is installed.
    const QFontMetricsF metrics(CoreTextExtension::createCTFont(*styled(20).font).qfont());
    // The height is that of one line, with its leading, plus 2 points.
    EXPECT_NEAR(a.height, metrics.ascent() + metrics.descent() + metrics.leading() + 2, 0.5);
    // The line break adds no height, since both paragraphs are measured as one line.
    EXPECT_EQ(b.height, a.height);
    // "and another" is only part of the second paragraph, so this is a lower bound that a
    // measurement stopping at the line break would miss.
    EXPECT_GT(b.width, a.width + metrics.horizontalAdvance(QStringLiteral("and another")));
}
