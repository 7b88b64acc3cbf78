// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/bundle.h"

#include "tests/fakes/logcapture.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;

namespace {

QString fixtureBundle()
{
    return skptest::fixturePath(QStringLiteral("platform/bundle"));
}

} // namespace

TEST(Bundle, MainBundleLiesInShareBesideTheExecutable)
{
    // The paths are compared as text, so the /../ has to be folded first:
    // /b/bin/../share/skiffpane becomes /b/share/skiffpane.
    const QString expected =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/skiffpane"));
    EXPECT_EQ(Bundle::mainBundlePath(), expected);
    // The override must take effect even though the default path has already been asked for.
    Bundle::setMainBundlePath(fixtureBundle());
    EXPECT_EQ(Bundle::main().bundleIdentifier(), QStringLiteral("org.example.fixture"));
    // An empty path drops the override and brings back the default, which also keeps the fixture
    // from leaking into later tests.
    Bundle::setMainBundlePath({});
    EXPECT_EQ(Bundle::mainBundlePath(), expected);
    // The folder name can no longer change once the main bundle is in use.
    Bundle::setMainBundleFolderName(QStringLiteral("other"));
    EXPECT_EQ(Bundle::mainBundlePath(), expected);
}

TEST(Bundle, FindsResourcesInTheRootAndEnLproj)
{
    const Bundle bundle(fixtureBundle());
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Localizable"), QStringLiteral("strings")),
              fixtureBundle() + QStringLiteral("/Localizable.strings"));
    // A name that already ends in its type doesn't get the suffix a second time.
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Localizable.strings"), QStringLiteral("strings")),
              fixtureBundle() + QStringLiteral("/Localizable.strings"));
    // The caller names no language folder, yet the file is found in en.lproj.
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Utf16"), QStringLiteral("strings")),
              fixtureBundle() + QStringLiteral("/en.lproj/Utf16.strings"));
    // A subfolder may be its own argument or part of the name; this lookup and the next must give
    // the same path.
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("dot"), QStringLiteral("svg"), QStringLiteral("images")),
              fixtureBundle() + QStringLiteral("/images/dot.svg"));
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("images/dot"), QStringLiteral("svg")),
              fixtureBundle() + QStringLiteral("/images/dot.svg"));
    EXPECT_TRUE(bundle.pathForResource(QStringLiteral("missing"), QStringLiteral("png")).isEmpty());
    // This counts the strings files in the fixture, so adding or removing one there means changing
    // the number here.
    EXPECT_EQ(bundle.pathsForResourcesOfType(QStringLiteral("strings")).size(), 3);
    // A bundle may be made for a folder that doesn't exist; its lookups simply come back empty.
    EXPECT_TRUE(Bundle(QStringLiteral("/nonexistent/bundle")).pathForResource(QStringLiteral("x"), {}).isEmpty());
}

TEST(Bundle, NamesNeverLeaveTheBundle)
{
    const QString root = skptest::homePath();
    const QString bundlePath = root + QStringLiteral("/Theme.bundle");
    skptest::writeFile(bundlePath + QStringLiteral("/inside.png"), "in");
    skptest::writeFile(root + QStringLiteral("/secret.txt"), "secret");
    // escape.txt leads to a file outside the bundle, alias.png to one inside, and up to the folder
    // above. As text, all three paths lie inside, so telling them apart takes resolving the links.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/secret.txt"), bundlePath + QStringLiteral("/escape.txt")));
    ASSERT_TRUE(QFile::link(bundlePath + QStringLiteral("/inside.png"), bundlePath + QStringLiteral("/alias.png")));
    ASSERT_TRUE(QFile::link(root, bundlePath + QStringLiteral("/up")));
    const Bundle bundle(bundlePath);

    skptest::LogCapture log;
    struct Case {
        QString name;
        QString type;
        QString subfolder;
    };
    // The file secret.txt does exist, so a missing target can't explain an empty result. The rows
    // try dots in the name, dots as the subfolder, dots after a harmless start, an absolute path,
    // a linked file, a linked folder and a slash in the type.
    const Case refused[] = {
        {QStringLiteral("../secret"), QStringLiteral("txt"), {}},
        {QStringLiteral("secret"), QStringLiteral("txt"), QStringLiteral("..")},
        {QStringLiteral("x/../../secret"), QStringLiteral("txt"), {}},
        {root + QStringLiteral("/secret"), QStringLiteral("txt"), {}},
        {QStringLiteral("escape"), QStringLiteral("txt"), {}},
        {QStringLiteral("secret"), QStringLiteral("txt"), QStringLiteral("up")},
        {QStringLiteral("secret"), QStringLiteral("/txt"), {}},
    };
    for (const Case &c : refused)
        EXPECT_TRUE(bundle.pathForResource(c.name, c.type, c.subfolder).isEmpty()) << c.name.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("refused")));
    // A link that stays inside is fine.
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("alias"), QStringLiteral("png")),
              bundlePath + QStringLiteral("/alias.png"));
    // Listing by type takes no name from the caller, so here the link has to be caught among the
    // folder's own entries.
    EXPECT_FALSE(bundle.pathsForResourcesOfType(QStringLiteral("txt")).contains(bundlePath + QStringLiteral("/escape.txt")));

    EXPECT_TRUE(isPathInsideFolder(bundlePath + QStringLiteral("/inside.png"), bundlePath));
    EXPECT_FALSE(isPathInsideFolder(bundlePath + QStringLiteral("/escape.txt"), bundlePath));
    // A shared name prefix is not containment.
    skptest::writeFile(root + QStringLiteral("/Theme.bundle2/x"), "x");
    EXPECT_FALSE(isPathInsideFolder(root + QStringLiteral("/Theme.bundle2/x"), bundlePath));
}

TEST(Bundle, InfoDictionaryKeys)
{
    const Bundle bundle(fixtureBundle());
    EXPECT_EQ(bundle.bundleIdentifier(), QStringLiteral("org.example.fixture"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString(),
              QStringLiteral("1.2.3"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("LSMinimumVersion")).toLongLong(), 42);
    // A missing key gives an invalid QVariant, which callers can tell apart from an empty value.
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey(QStringLiteral("Missing")).isValid());
    const QVariantList types = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleURLTypes")).toList();
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types.first().toMap().value(QStringLiteral("CFBundleURLSchemes")).toStringList(),
              QStringList{QStringLiteral("fixture")});
}

TEST(Bundle, BundleWithContentsFolderAndMalformedInfoPlist)
{
    const QString path = skptest::homePath() + QStringLiteral("/Made.bundle");
    // The property list breaks off inside a key element, so it can't be parsed.
    skptest::writeFile(path + QStringLiteral("/Contents/Info.plist"), "<?xml version=\"1.0\"?><plist><dict><key>");
    skptest::writeFile(path + QStringLiteral("/Contents/Resources/theme.plist"), "x");
    const Bundle bundle(path);
    // With a Contents folder, resources are looked up from Contents/Resources, and callers ask for
    // theme.plist without that prefix.
    EXPECT_EQ(bundle.resourcePath(), path + QStringLiteral("/Contents/Resources"));
    EXPECT_FALSE(bundle.pathForResource(QStringLiteral("theme"), QStringLiteral("plist")).isEmpty());
    // The capture starts after the resource lookup, so the message count below covers just the two
    // dictionary reads.
    skptest::LogCapture log;
    EXPECT_TRUE(bundle.infoDictionary().isEmpty());
    EXPECT_TRUE(bundle.infoDictionary().isEmpty());
    EXPECT_EQ(log.messages().size(), 1); // reported once
    EXPECT_TRUE(log.contains(QStringLiteral("Info.plist")));
    EXPECT_TRUE(bundle.bundleIdentifier().isEmpty());
}

TEST(Bundle, LocalizedStringsFromEveryTableForm)
{
    const Bundle bundle(fixtureBundle());
    struct Case {
        QString key;
        QString table;
        QString expected;
    };
    // Rows without a table name use Localizable. Two rows guard against mistaking a found entry
    // for a missing one: Empty has an empty value and SameAsKey has a value equal to its key. Both
    // must come back as stored and not as the fallback, which is passed in for each row.
    const Case cases[] = {
        {QStringLiteral("Hello"), {}, QStringLiteral("Hallo")},
        {QStringLiteral("Quote"), {}, QStringLiteral("She said \"hi\"")},
        {QStringLiteral("Lines"), {}, QStringLiteral("one\ntwo\tthree\\")},
        {QStringLiteral("Accent"), {}, QStringLiteral("café")},
        {QStringLiteral("Unquoted_Key"), {}, QStringLiteral("unquoted.value")},
        {QStringLiteral("Empty"), {}, QString()},
        {QStringLiteral("SameAsKey"), {}, QStringLiteral("SameAsKey")},
        {QStringLiteral("Multi\nline"), {}, QStringLiteral("kept")},
        {QStringLiteral("Greeting"), QStringLiteral("Utf16"), QStringLiteral("Grüße 😀")},
        {QStringLiteral("FromPlist"), QStringLiteral("PlistTable"), QStringLiteral("plist value")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bundle.localizedString(c.key, QStringLiteral("fallback"), c.table), c.expected) << c.key.toStdString();
}

TEST(Bundle, MissingKeysAndBrokenTablesFallBack)
{
    const Bundle bundle(fixtureBundle());
    // The value when given, else the key.
    EXPECT_EQ(bundle.localizedString(QStringLiteral("Nope"), QStringLiteral("Given")), QStringLiteral("Given"));
    EXPECT_EQ(bundle.localizedString(QStringLiteral("Nope")), QStringLiteral("Nope"));
    EXPECT_EQ(bundle.localizedString(QStringLiteral("Nope"), {}, QStringLiteral("NoSuchTable")), QStringLiteral("Nope"));
    // Both lookups below meet the same unreadable table. The first has no value to give and
    // returns its key, the second returns the given v.
    skptest::LogCapture log;
    EXPECT_EQ(bundle.localizedString(QStringLiteral("Next"), {}, QStringLiteral("Broken")), QStringLiteral("Next"));
    EXPECT_EQ(bundle.localizedString(QStringLiteral("Broken"), QStringLiteral("v"), QStringLiteral("Broken")),
              QStringLiteral("v"));
    ASSERT_EQ(log.messages().size(), 1); // one line per broken table
    EXPECT_TRUE(log.contains(QStringLiteral("line 2"))) << log.messages().first().toStdString();
}

TEST(StringsFile, ParsesTheOldStyleForm)
{
    struct Case {
        QByteArray input;
        QHash<QString, QString> expected;
    };
    // Empty input and comments alone are valid and give an empty table. In the escape row, \101 is
    // octal: 64 + 1 = 65, the letter A. The pair D83D and DE00 joins into one character, 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. For a repeated key the last value wins, and comment marks inside
    // quotes are plain text.
    const Case cases[] = {
        {"", {}},
        {"/* only a comment */ // and another", {}},
        {"\"a\"=\"b\";\"c\" = \"d\" ;", {{"a", "b"}, {"c", "d"}}},
        {"\"k\" = \"\\U0041\\u00e9\\101\\'\";", {{"k", "A\u00e9A'"}}},
        {"\"k\" = \"\\UD83D\\UDE00\";", {{"k", QStringLiteral("😀")}}},
        {"\xEF\xBB\xBF\"bom\" = \"ok\";", {{"bom", "ok"}}},
        {"key.with-dots/and:colons = value;", {{"key.with-dots/and:colons", "value"}}},
        {"\"dup\" = \"1\"; \"dup\" = \"2\";", {{"dup", "2"}}},
        {"\"a\" = \"x // not a comment /* nor this */\";", {{"a", "x // not a comment /* nor this */"}}},
    };
    for (const Case &c : cases) {
        QString error;
        const auto table = parseStringsFile(c.input, &error);
        // This has to stop the test on failure, since the next line dereferences the optional.
        ASSERT_TRUE(table) << c.input.toStdString() << " " << error.toStdString();
        EXPECT_EQ(*table, c.expected) << c.input.toStdString();
    }
    // UTF-16 in both byte orders.
    const QString text = QStringLiteral("\"k\" = \"ü\";");
    // After the FE FF mark each character goes in high byte first, so ü (U+00FC) becomes 00 FC.
    QByteArray be("\xFE\xFF");
    for (const QChar ch : text)
        be += char(ch.unicode() >> 8), be += char(ch.unicode() & 0xFF);
    EXPECT_EQ(parseStringsFile(be)->value(QStringLiteral("k")), QStringLiteral("ü"));
}

TEST(StringsFile, MalformedTablesAreRefusedWithTheLine)
{
    // The UTF-16 row gives its length because a plain string literal would end at its first zero
    // byte. Its 11 bytes are a 2-byte mark, four 2-byte characters and one left over. In the UTF-8
    // row, C3 opens a two-byte sequence that 28 can't continue.
    const QByteArray cases[] = {
        "\"a\" = \"b\"",              // no semicolon
        "\"a\" = \"b;",               // unterminated string
        "\"a\" = \"b\"; /* open",     // unterminated comment
        "= \"b\";",                   // no key
        "\"a\" = ;",                  // no value
        "\"a\" \"b\";",               // no equals sign
        "\"a\" = \"\\U\";",           // escape without digits
        QByteArray("\xFF\xFE\x22\x00\x61\x00\x22\x00\x3B\x00\x00", 11), // UTF-16 with a stray byte
        "\xC3\x28 = x;",              // invalid UTF-8
        "<plist><array/></plist>",    // a property list that is not a dictionary
    };
    for (const QByteArray &input : cases) {
        QString error;
        EXPECT_FALSE(parseStringsFile(input, &error)) << input.toStdString();
        EXPECT_FALSE(error.isEmpty()) << input.toStdString();
    }
    QString error;
    EXPECT_FALSE(parseStringsFile("\"a\" = \"b\";\n\n\"c\" = \"d\"\n", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 3")) || error.contains(QStringLiteral("line 4")))
        << error.toStdString();
}
