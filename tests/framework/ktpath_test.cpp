// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how free file names are picked, names are made harmless and compared, and paths are taken
// apart. Picking a free name depends on what is on disk, so those tests use a fixture whose
// temporary folder lasts for one test and is removed with it. The tests of plain string functions
// do without the fixture.
class UniquePath : public testing::Test
{
protected:
    QString at(const QString &name) const { return m_dir.path() + u'/' + name; }
    void makeFile(const QString &name) const
    {
        QFile f(at(name));
        // A failing ASSERT returns from this helper only; the calling test records the failure and
        // carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
    }

    QTemporaryDir m_dir;
};

TEST_F(UniquePath, NumbersTakenNamesByTheWholeRule)
{
    struct Case {
        QStringList files;
        QStringList folders;
        QString path;
        QString expected;
    };
    // Numbering starts at 2 and goes in front of the last extension. With x.rtf and x-2.rtf taken,
    // the answer is x-3.rtf. A number already in the name is not counted on, so Note-2.rtf gives
    // Note-2-2.rtf, and a trailing slash is dropped before the number is added.
    const Case cases[] = {
        {{}, {}, "x.rtf", "x.rtf"},
        {{"x.rtf", "x-2.rtf"}, {}, "x.rtf", "x-3.rtf"},
        {{}, {"Folder"}, "Folder", "Folder-2"},
        {{}, {"Folder"}, "Folder/", "Folder-2"},
        {{"archive.tar.gz"}, {}, "archive.tar.gz", "archive.tar-2.gz"},
        {{"Note-2.rtf"}, {}, "Note-2.rtf", "Note-2-2.rtf"},
        // The extension comes from the last component only.
        {{"a.b/c"}, {"a.b"}, "a.b/c", "a.b/c-2"},
        // A taken name with a trailing dot has no extension.
        {{"x."}, {}, "x.", "x.-2"},
    };
    for (const Case &c : cases) {
        // A new folder for each row, since x.rtf left by one row would change the answer of
        // another.
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        // Folders come first: opening "a.b/c" for writing does not create "a.b".
        for (const QString &f : c.folders)
            ASSERT_TRUE(QDir().mkpath(root + f));
        for (const QString &f : c.files) {
            QFile file(root + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(f);
        }
        EXPECT_EQ(KTPath::uniquePathForFolder(root + c.path), root + c.expected) << qPrintable(c.path);
    }
}

TEST_F(UniquePath, AnySymbolicLinkIsTaken)
{
    // A new note written at a dangling link's path would land wherever the link points.
    ASSERT_TRUE(QFile::link(at("elsewhere/gone.rtf"), at("x.rtf")));
    // QFile::exists follows links and says false here, so a check by that call alone would take
    // the name to be free.
    ASSERT_FALSE(QFile::exists(at("x.rtf")));
    EXPECT_EQ(KTPath::uniquePathForFolder(at("x.rtf")), at("x-2.rtf"));

    makeFile("target.rtf");
    ASSERT_TRUE(QFile::link(at("target.rtf"), at("y.rtf")));
    EXPECT_EQ(KTPath::uniquePathForFolder(at("y.rtf")), at("y-2.rtf"));
}

TEST_F(UniquePath, UncheckablePathsComeBackInsteadOfLoopingForEver)
{
    // Every candidate of a name too long for the file system fails alike; the caller's create
    // reports it.
    const QString longName = QString(300, u'n') + QStringLiteral(".rtf");
    EXPECT_EQ(KTPath::uniquePathForFolder(at(longName)), at(longName));
    // The folder itself is missing, and the path comes back without a number.
    EXPECT_EQ(KTPath::uniquePathForFolder(at("missing/x.rtf")), at("missing/x.rtf"));
}

TEST_F(UniquePath, FilenameForFolderIsABareName)
{
    makeFile("x.rtf");
    EXPECT_EQ(KTPath::uniqueFilenameForFolder("x.rtf", m_dir.path()), "x-2.rtf");
    EXPECT_EQ(KTPath::uniqueFilenameForFolder("x.rtf", m_dir.path() + u'/'), "x-2.rtf");
    EXPECT_EQ(KTPath::uniqueFilenameForFolder("free.rtf", m_dir.path()), "free.rtf");
}

TEST(KTPath, SafeFilename)
{
    // Slash, backslash and colon each turn into a space, line feeds vanish, and a leading dot gets
    // a space in front. "\n.x" first becomes ".x" and then " .x".
    const std::pair<QString, QString> cases[] = {
        {".hidden", " .hidden"},
        {"a/b:c\\d", "a b c d"},
        {"x\ny", "xy"},
        // Line feeds are removed before the leading-dot test, so no hidden file comes out.
        {"\n.x", " .x"},
        {"tab\tand\rreturn", "tab\tand\rreturn"},
        {"/etc", " etc"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(KTPath::safeFilename(in), out) << qPrintable(in);
}

TEST(KTPath, CompareNumerically)
{
    struct Case {
        QString a;
        QString b;
        int expected;
    };
    // Runs of digits compare as numbers and the rest by character code, so "B" comes before "a". A
    // result of 0 does not mean equal strings: "a01" and "a1" tie, and "a1b" against "a01c" is
    // decided by the letters after the tie. Held in 64 bits, 2^64 + 1 would wrap to 1 and wrongly
    // sort before 2.
    const Case cases[] = {
        {"file2", "file10", -1},
        {"file10", "file2", 1},
        {"a123b", "a124b", -1},
        {"file3", "file2", 1},
        {"a01", "a1", 0},
        {"a1b", "a01c", -1},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"B", "a", -1},
        {"1", "a", -1},
        {"a", "1", 1},
        {"x10y2", "x10y10", -1},
        {"", "", 0},
        {"", "a", -1},
        // Numbers past 64 bits still compare by value (2^64 + 1 against 2).
        {"n18446744073709551617", "n2", 1},
        {"n99999999999999999999999", "n100000000000000000000000", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KTPath::compareNumerically(c.a, c.b), c.expected) << qPrintable(c.a) << " vs " << qPrintable(c.b);
    const QString same = QStringLiteral("same9");
    EXPECT_EQ(KTPath::compareNumerically(same, same), 0);
}

TEST(KTPath, CompareFontFamilyNames)
{
    // Names with a leading dot sort after all the others here, and among themselves they compare
    // as usual.
    EXPECT_EQ(KTPath::comparForFontFamilyName(".SystemFont", "Zapfino"), 1);
    EXPECT_EQ(KTPath::comparForFontFamilyName("Zapfino", ".SystemFont"), -1);
    EXPECT_EQ(KTPath::comparForFontFamilyName(".A", ".B"), -1);
    EXPECT_EQ(KTPath::comparForFontFamilyName("arial", "Arial"), 1);
    EXPECT_EQ(KTPath::comparForFontFamilyName("Arial", "Arial"), 0);
}

TEST(KTPath, PathPieces)
{
    // The length of the last component is cut from the end of the string: 5 characters for
    // "c.rtf", which leaves the slash in place.
    EXPECT_EQ(KTPath::folderPath("/a/b/c.rtf"), "/a/b/");
    // One character, the length of "b", goes: not the parent folder.
    EXPECT_EQ(KTPath::folderPath("/a/b/"), "/a/b");
    EXPECT_EQ(KTPath::folderPath("c.rtf"), "");
    EXPECT_EQ(KTPath::lastPathComponent("/a/b//"), "b");
    EXPECT_EQ(KTPath::lastPathComponent("/"), "/");
    EXPECT_EQ(KTPath::pathExtension("/a.b/c"), "");
    EXPECT_EQ(KTPath::pathExtension("/a/c.tar.gz"), "gz");
    EXPECT_EQ(KTPath::appendingPathComponent("/a/", "x"), "/a/x");
    EXPECT_EQ(KTPath::appendingPathComponent("/", "x"), "/x");
    EXPECT_EQ(KTPath::appendingPathComponent("", "x"), "x");
}

TEST(KTPath, RangesAndTrimming)
{
    // Lengths count UTF-16 units, and the emoji takes two: 1 + 2 = 3.
    EXPECT_EQ(KTPath::fullRange(QStringLiteral("a\U0001F604")), (StringRange{0, 3}));
    EXPECT_EQ(KTPath::reverseLocation("abc", 0), 2u);
    // The result is length - 1 - location, so "abc" gives 3 - 1 - 0 = 2. For an empty string 0 - 1
    // wraps round in 32 unsigned bits, and callers must not use that as an index.
    EXPECT_EQ(KTPath::reverseLocation("", 0), 0xffffffffu);

    EXPECT_EQ(KTPath::omitSpacesReturnsAndCommaAtBothEnds(" ,\na, b\n, "), "a, b");
    EXPECT_EQ(KTPath::omitSpacesReturnsAndCommaAtBothEnds("\ta\r"), "\ta\r");
    EXPECT_EQ(KTPath::omitSpacesReturnsAndCommaAtBothEnds(" ,, "), "");
    // U+FFFC goes at the start only.
    EXPECT_EQ(KTPath::omitSpacesAtBothEnds(QStringLiteral("\uFFFC a \uFFFC")), QStringLiteral("a \uFFFC"));
    // Only spaces are trimmed, so the end stops at the line feed and keeps the space in front of
    // it.
    EXPECT_EQ(KTPath::omitSpacesAtBothEnds(QStringLiteral(" a, \n ")), QStringLiteral("a, \n"));
}

} // namespace
