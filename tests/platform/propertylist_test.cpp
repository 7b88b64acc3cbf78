// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/propertylist.h"

#include "tests/platform/sharedplist.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QPointF>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace platform;

namespace {

// Writes values as XML and binary property lists, reads them back, and checks what is refused and
// with which message. This tree holds a sample of the value types used, nested containers and
// empty ones included, and serves the round trip, the damaged inputs, the size caps, the typed
// accessors and the file tests. Inputs the writer would not produce, such as an array holding
// itself or a key with NUL, are built or patched byte by byte. Limits are probed in pairs, one
// step inside and one step outside, so a bound that shifts by one shows up.
QVariantMap sampleTree()
{
    QVariantMap inner{{QStringLiteral("flag"), false}, {QStringLiteral("uid"), QVariant::fromValue(PlistUid{7})}};
    return {
        {QStringLiteral("string"), QStringLiteral("Grüße, 😀 & <tags>")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("int"), qint64(42)},
        {QStringLiteral("negative"), qint64(-5)},
        {QStringLiteral("big"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("real"), 0.1},
        {QStringLiteral("true"), true},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("date"), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15), QTimeZone::utc())},
        {QStringLiteral("array"), QVariantList{qint64(1), QStringLiteral("two"), QVariantList{}}},
        {QStringLiteral("dict"), inner},
        {QStringLiteral("emptyDict"), QVariantMap()},
    };
}

// Nested arrays `depth` deep, in XML.
QByteArray nestedXml(int depth)
{
    QByteArray body;
    // Only the arrays count as levels, not the enclosing plist element: with a cap of 10, a depth
    // of 10 is accepted and 11 is refused.
    for (int i = 0; i < depth; ++i)
        body += "<array>";
    for (int i = 0; i < depth; ++i)
        body += "</array>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
}

// A one-object binary property list: an array that holds itself.
QByteArray selfReferencingBinary()
{
    QByteArray b("bplist00");
    // The high half of the byte, A, marks an array and the low half is its number of elements,
    // here 1. The array starts at byte 8, straight after the eight header bytes.
    b += char(0xA1);
    b += char(0x00);        // object 0: array of one reference, to object 0
    b += char(0x08);        // offset table at 10: object 0 at 8
    // The trailer is the last 32 bytes: six zeros, two one-byte sizes, then three 8-byte
    // big-endian numbers. That is why each of those three is written as seven zeros and one low
    // byte, or as eight zeros.
    b += QByteArray(6, 0);  // trailer
    b += char(1);           // offset size
    b += char(1);           // reference size
    b += QByteArray(7, 0) + char(1);  // one object
    b += QByteArray(8, 0);            // top object 0
    b += QByteArray(7, 0) + char(10); // offset table offset
    return b;
}

} // namespace

TEST(PropertyList, XmlAndBinaryRoundTripEveryType)
{
    const QVariantMap tree = sampleTree();
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        QString error;
        const auto bytes = writePropertyList(tree, format, &error);
        ASSERT_TRUE(bytes) << error.toStdString();
        EXPECT_EQ(bytes->startsWith("bplist00"), format == PlistFormat::Binary);
        // Starts as the wrong format, so the comparison below can pass only if the reader really
        // sets it.
        PlistFormat detected = format == PlistFormat::Xml ? PlistFormat::Binary : PlistFormat::Xml;
        const auto back = readPropertyList(*bytes, &error, {}, &detected);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(detected, format);
        const QVariantMap map = back->toMap();
        EXPECT_EQ(map, tree) << bytes->toStdString();
        // Types come back exactly, not merely as convertible values.
        EXPECT_EQ(plistInteger(map, QStringLiteral("negative")), -5);
        EXPECT_EQ(plistDouble(map, QStringLiteral("real")), 0.1);
        EXPECT_EQ(plistUid(plistDict(map, QStringLiteral("dict")).value(), QStringLiteral("uid"))->value, 7u);
    }
}

TEST(PropertyList, IntegralAndFloatVariantsAreAccepted)
{
    // Variants as ordinary Qt code makes them, not in the 64-bit and double types that the reader
    // gives back. 1.5 is exact in binary, so widening it from float to double changes nothing and
    // it can be compared with ==.
    const QVariantMap in{{QStringLiteral("i"), 3}, {QStringLiteral("u"), 4u}, {QStringLiteral("f"), 1.5f},
                         {QStringLiteral("list"), QStringList{QStringLiteral("a")}}};
    const auto back = readPropertyList(writePropertyList(in, PlistFormat::Binary).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(plistInteger(back->toMap(), QStringLiteral("i")), 3);
    EXPECT_EQ(plistInteger(back->toMap(), QStringLiteral("u")), 4);
    EXPECT_EQ(plistDouble(back->toMap(), QStringLiteral("f")), 1.5);
    EXPECT_EQ(plistStringArray(back->toMap(), QStringLiteral("list")), QStringList{QStringLiteral("a")});
}

TEST(PropertyList, ValuesAPropertyListCannotHoldAreRefused)
{
    struct Case {
        const char *what;
        QVariant value;
        PlistFormat format;
    };
    // The format matters to some rows: the bell character is refused in XML but accepted in
    // binary, as shown after the loop, while NUL is refused in binary too. The largest quint64,
    // 2^64 - 1, lies beyond the range of a signed 64-bit integer.
    const Case cases[] = {
        {"null", QVariant(), PlistFormat::Xml},
        {"nested null", QVariantMap{{QStringLiteral("k"), QVariant()}}, PlistFormat::Binary},
        {"unknown type", QVariant(QPointF(1, 2)), PlistFormat::Binary},
        {"huge unsigned", QVariant(std::numeric_limits<quint64>::max()), PlistFormat::Binary},
        {"control character in XML", QStringLiteral("bell\x07"), PlistFormat::Xml},
        {"NUL in a binary string", QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), PlistFormat::Binary},
        {"NUL in a key", QVariantMap{{QString(QChar(0)) + QStringLiteral("k"), 1}}, PlistFormat::Binary},
    };
    for (const Case &c : cases) {
        // A fresh string for each row, so a reason left by an earlier row cannot stand in for a
        // missing one.
        QString error;
        EXPECT_FALSE(writePropertyList(c.value, c.format, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // Binary lists carry any string.
    const auto binary = writePropertyList(QStringLiteral("bell\x07"), PlistFormat::Binary);
    ASSERT_TRUE(binary);
    EXPECT_EQ(readPropertyList(*binary)->toString(), QStringLiteral("bell\x07"));
}

TEST(PropertyList, MalformedInputGivesNothingAndAReason)
{
    const QByteArray xml = writePropertyList(sampleTree(), PlistFormat::Xml).value();
    const QByteArray binary = writePropertyList(sampleTree(), PlistFormat::Binary).value();
    // The binary rows fail at different depths. Cutting five bytes off the end shifts the trailer,
    // which is found from the end of the data. The 0xFF row has a good header but impossible sizes
    // and offsets. The last row is well formed in each part and wrong only in its cycle, which a
    // reader that follows references blindly would never leave.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("just text"),
        xml.left(xml.size() / 2),
        binary.left(binary.size() - 5),
        QByteArray("bplist00") + QByteArray(40, '\xff'),
        selfReferencingBinary(),
    };
    for (const QByteArray &input : cases) {
        QString error;
        EXPECT_FALSE(readPropertyList(input, &error)) << input.left(40).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyList, BinaryKeysWithNulAreRefusedNotFatal)
{
    // The key "kx" with its second character made NUL, in a dictionary nested in an array; strings
    // with NUL stay readable as values.
    QByteArray binary = writePropertyList(QVariantList{QVariantMap{{"kx", 1}}, QStringLiteral("vx")},
                                          PlistFormat::Binary)
                            .value();
    // The writer itself refuses a key with NUL, so the bytes are patched after writing. Plain
    // ASCII text is stored one byte a character, so the key can be found by its text, and swapping
    // one byte leaves lengths and offsets right.
    const qsizetype key = binary.indexOf("kx");
    ASSERT_GT(key, 0);
    QByteArray withNulValue = binary;
    withNulValue[withNulValue.indexOf("vx") + 1] = '\0';
    // The same patch made to a value still reads, so the refusal below is due to the key and not
    // to the patching.
    EXPECT_TRUE(readPropertyList(withNulValue));
    binary[key + 1] = '\0';
    QString error;
    EXPECT_FALSE(readPropertyList(binary, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PropertyList, SizeAndDepthCaps)
{
    const QByteArray xml = writePropertyList(sampleTree(), PlistFormat::Xml).value();
    QString error;
    PlistReadOptions small;
    // The cap is inclusive: one byte less than the data is refused, exactly its size is accepted.
    small.maxBytes = xml.size() - 1;
    EXPECT_FALSE(readPropertyList(xml, &error, small));
    EXPECT_TRUE(error.contains(QStringLiteral("limit")));
    small.maxBytes = xml.size();
    EXPECT_TRUE(readPropertyList(xml, &error, small));

    // The file reader refuses by the file's size before reading it.
    const QString path = skptest::homePath() + QStringLiteral("/big.plist");
    skptest::writeFile(path, xml);
    small.maxBytes = 100;
    EXPECT_FALSE(readPropertyListFile(path, &error, small));
    // The same file opens under the default options, so the refusal above came from the cap of 100
    // bytes and not from the file.
    EXPECT_TRUE(readPropertyListFile(path, &error));
    EXPECT_FALSE(readPropertyListFile(path + QStringLiteral(".missing"), &error));

    PlistReadOptions shallow;
    shallow.maxDepth = 10;
    EXPECT_TRUE(readPropertyList(nestedXml(10), &error, shallow)) << error.toStdString();
    EXPECT_FALSE(readPropertyList(nestedXml(11), &error, shallow));
    // Far deeper than any parser's stack would take, refused before parsing.
    EXPECT_FALSE(readPropertyList(nestedXml(200000), &error));

    // One empty list wrapped ten times gives 1 + 10 = 11 levels: one too many for the cap of 10
    // still set in `shallow`, and just right once it is raised to 11. Binary input therefore
    // counts depth as XML does.
    QVariant deep = QVariantList{};
    for (int i = 0; i < 10; ++i)
        deep = QVariantList{deep};
    const QByteArray binary = writePropertyList(deep, PlistFormat::Binary).value(); // 11 levels
    EXPECT_FALSE(readPropertyList(binary, &error, shallow));
    shallow.maxDepth = 11;
    EXPECT_TRUE(readPropertyList(binary, &error, shallow)) << error.toStdString();
}

TEST(PropertyList, SharedReferencesAreCountedEachTimeBeforeExpanding)
{
    // Each level doubles the expanded size: 20 levels are 130 bytes on disk and two million objects.
    QString error;
    const auto shallow = readPropertyList(skptest::sharedReferencesPlist(8), &error);
    ASSERT_TRUE(shallow) << error.toStdString();
    QVariant chain = shallow->toMap().value(QStringLiteral("k"));
    // Follows the second reference at each of the eight levels. Both references to a shared object
    // have to come back as full values, and after the last array only the integer remains.
    for (int level = 0; level < 8; ++level) {
        ASSERT_EQ(chain.toList().size(), 2);
        chain = chain.toList().at(1);
    }
    EXPECT_EQ(chain.toLongLong(), 1);

    const QByteArray hostile = skptest::sharedReferencesPlist(20);
    // The input is tiny, so a cap on its size cannot stop it. The refusal has to come from
    // counting what it would expand to, and the message checked below tells that bound from the
    // others.
    EXPECT_LT(hostile.size(), 300);
    EXPECT_FALSE(readPropertyList(hostile, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("expands past"))) << error.toStdString();

    // The bounds are the caller's: objects, and bytes of strings and data.
    PlistReadOptions few;
    // The arrays and integers come to 1 + 2 + 4 + ... + 256 = 511, and the root and its key make
    // 513. This bound is inclusive, so 513 passes and 512, set next, does not.
    few.maxExpandedObjects = (1 << 9) + 1; // 8 levels hold 2^9 - 1 array and integer objects, plus the root and key
    EXPECT_TRUE(readPropertyList(skptest::sharedReferencesPlist(8), &error, few)) << error.toStdString();
    few.maxExpandedObjects -= 1;
    EXPECT_FALSE(readPropertyList(skptest::sharedReferencesPlist(8), &error, few));
    const QVariantList strings(1000, QString(100, u's'));
    const QByteArray manyStrings = writePropertyList(strings, PlistFormat::Binary).value();
    PlistReadOptions fewBytes;
    // The 1000 strings of 100 ASCII characters count as 100,000 bytes, one a character and not the
    // two that QString uses in memory. 99,999 is one too few.
    fewBytes.maxExpandedBytes = 100 * 1000 - 1;
    EXPECT_FALSE(readPropertyList(manyStrings, &error, fewBytes));
    fewBytes.maxExpandedBytes = 100 * 1000;
    EXPECT_TRUE(readPropertyList(manyStrings, &error, fewBytes)) << error.toStdString();
}

TEST(PropertyList, TypedAccessorsAnswerNothingForOtherTypes)
{
    const QVariantMap map = sampleTree();
    // The accessors look at the stored type and do not convert, although QVariant could turn 42
    // into a string or 0.1 into an integer. A missing key and a value of another type give the
    // same answer: no value.
    EXPECT_FALSE(plistString(map, QStringLiteral("int")));
    EXPECT_FALSE(plistString(map, QStringLiteral("missing")));
    EXPECT_FALSE(plistInteger(map, QStringLiteral("real")));
    EXPECT_FALSE(plistInteger(map, QStringLiteral("string")));
    EXPECT_FALSE(plistBool(map, QStringLiteral("int")));
    EXPECT_FALSE(plistData(map, QStringLiteral("string")));
    EXPECT_FALSE(plistDate(map, QStringLiteral("string")));
    EXPECT_FALSE(plistArray(map, QStringLiteral("dict")));
    EXPECT_FALSE(plistDict(map, QStringLiteral("array")));
    EXPECT_FALSE(plistUid(map, QStringLiteral("int")));
    EXPECT_FALSE(plistStringArray(map, QStringLiteral("array"))); // holds an integer
    EXPECT_EQ(plistDouble(map, QStringLiteral("int")), 42.0);    // integers read as reals
    // An optional without a value equals no string, so this tells a stored empty string from an
    // absent one.
    EXPECT_EQ(plistString(map, QStringLiteral("empty")), QString());
    EXPECT_EQ(plistBool(map, QStringLiteral("true")), true);
    // The inner empty list counts as an element like the others.
    EXPECT_EQ(plistArray(map, QStringLiteral("array"))->size(), 3);
}

TEST(PropertyList, FileWriteIsAtomicAndReadable)
{
    const QString path = skptest::homePath() + QStringLiteral("/out.plist");
    skptest::writeFile(path, "old");
    QString error;
    // A value that cannot be written leaves the old file alone.
    EXPECT_FALSE(writePropertyListFile(path, QVariant(), PlistFormat::Xml, &error));
    // The value is refused before the target is touched. The next write then replaces the same
    // file, so both outcomes are seen on one path.
    EXPECT_EQ(skptest::readFile(path), QByteArray("old"));
    ASSERT_TRUE(writePropertyListFile(path, sampleTree(), PlistFormat::Xml, &error)) << error.toStdString();
    EXPECT_EQ(readPropertyListFile(path)->toMap(), sampleTree());
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(writePropertyListFile(skptest::homePath() + QStringLiteral("/no/such/dir/x.plist"), sampleTree(),
                                       PlistFormat::Binary, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PropertyList, BinaryDatesKeepTheirMillisecondsOnEitherSideOf2001RoundAfterRound)
{
    // Binary lists store a date as floating-point seconds from the start of 2001 in UTC, so
    // earlier dates are negative: 23:59:58.250 on the last day of 2000 is -1.75. Cutting such a
    // number towards zero instead of rounding would move dates on the two sides in opposite
    // directions. The dates also cover both sides of 1970, where milliseconds since the epoch
    // change sign, and whole seconds.
    const QDateTime dates[] = {
        QDateTime(QDate(1990, 5, 1), QTime(12, 0, 0, 500), QTimeZone::utc()),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QDateTime(QDate(1940, 1, 1), QTime(0, 0, 0, 1), QTimeZone::utc()),
        QDateTime(QDate(2000, 12, 31), QTime(23, 59, 58, 250), QTimeZone::utc()),
        QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 0), QTimeZone::utc()),
        QDateTime(QDate(2026, 12, 19), QTime(15, 4, 5, 678), QTimeZone::utc()),
        QDateTime(QDate(1990, 5, 1), QTime(12, 0, 0, 0), QTimeZone::utc()),
    };
    for (const QDateTime &date : dates) {
        SCOPED_TRACE(date.toString(Qt::ISODateWithMs).toStdString());
        QVariant value = QVariantMap{{QStringLiteral("d"), date}};
        // Each round writes what the previous one read and compares with the original date, so a
        // loss of a millisecond a round would add up instead of hiding.
        for (int round = 0; round < 3; ++round) {
            const auto bytes = writePropertyList(value, PlistFormat::Binary);
            ASSERT_TRUE(bytes);
            const auto back = readPropertyList(*bytes);
            ASSERT_TRUE(back);
            // Compares instants and not QDateTime objects, so the result rests on the stored time
            // alone.
            EXPECT_EQ(back->toMap().value(QStringLiteral("d")).toDateTime().toMSecsSinceEpoch(), date.toMSecsSinceEpoch())
                << "round " << round;
            value = *back;
        }
    }
}
