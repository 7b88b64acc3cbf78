// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/extendedattributes.h"
#include "platform/files/filelabels.h"
#include "tests/fakes/xattrtestdir.h"
#include "tests/support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Creates a small file for a test to attach attributes to and returns its path. The content does
// not matter.
QString makeFile(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    skptest::writeFile(path, "x");
    return path;
}

} // namespace

TEST(ExtendedAttributes, RoundTripsBinaryValuesUnderTheUserNamespace)
{
    XATTR_TEST_DIR_OR_SKIP(dir);
    const QString path = makeFile(*dir, QStringLiteral("a.txt"));
    // The length is given because the value contains a zero byte: eight characters, then three
    // more bytes, make 11. Without it QByteArray would stop at the zero and the test would lose
    // its binary part.
    const QByteArray value("bplist00\0\x01\xff", 11);

    XattrError error;
    // Read before anything is written, to show that a missing attribute on an existing file is
    // reported as Absent, not as NoFile.
    EXPECT_FALSE(getXattr(path, QStringLiteral("com.example.a"), &error));
    EXPECT_EQ(error.kind, XattrError::Absent);

    ASSERT_TRUE(setXattr(path, QStringLiteral("com.example.a"), value, &error)) << error.message.toStdString();
    EXPECT_EQ(getXattr(path, QStringLiteral("com.example.a")), value);
    // An empty value is a present attribute, not an absent one.
    ASSERT_TRUE(setXattr(path, QStringLiteral("com.example.empty"), QByteArray()));
    // An empty optional is not equal to an empty QByteArray, so this passes only if the attribute
    // is found.
    EXPECT_EQ(getXattr(path, QStringLiteral("com.example.empty")), QByteArray());

    ASSERT_TRUE(removeXattr(path, QStringLiteral("com.example.a")));
    EXPECT_FALSE(getXattr(path, QStringLiteral("com.example.a")));
    EXPECT_TRUE(removeXattr(path, QStringLiteral("com.example.a"))) << "removing an absent attribute succeeds";
}

TEST(ExtendedAttributes, FollowsSymbolicLinksAndReportsMissingFiles)
{
    XATTR_TEST_DIR_OR_SKIP(dir);
    const QString target = makeFile(*dir, QStringLiteral("target"));
    const QString link = dir->filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(setXattr(link, QStringLiteral("com.example.b"), "via link"));
    // Written through the link and read from the target, which proves that the value was stored on
    // the file the link leads to.
    EXPECT_EQ(getXattr(target, QStringLiteral("com.example.b")), QByteArray("via link"));

    XattrError error;
    EXPECT_FALSE(getXattr(dir->filePath(QStringLiteral("missing")), QStringLiteral("com.example.b"), &error));
    EXPECT_EQ(error.kind, XattrError::NoFile);
    EXPECT_FALSE(setXattr(dir->filePath(QStringLiteral("missing")), QStringLiteral("com.example.b"), "v", &error));
    EXPECT_FALSE(error.message.isEmpty());
    // One byte over the limit, on a file that exists, so the size is the only reason to refuse.
    EXPECT_FALSE(setXattr(target, QStringLiteral("com.example.big"), QByteArray(kMaxXattrSize + 1, 'x'), &error));
    EXPECT_EQ(error.kind, XattrError::TooLarge);
}

TEST(FileLabels, LabelNumberLivesInTheFinderInfoFlagsAndKeepsTheOtherBytes)
{
    XATTR_TEST_DIR_OR_SKIP(dir);
    const QString path = makeFile(*dir, QStringLiteral("labelled"));
    // A file without the attribute has a known label, 0, and not an unknown one.
    EXPECT_EQ(labelNumber(path), 0);

    // Type and creator codes and other flag bits written by someone else must survive.
    QByteArray info(32, '\0');
    info.replace(0, 8, "TEXTttxt");
    info[8] = char(0x40);
    // The lowest bit of byte 9 is not part of the label, so it must stay set whatever label is
    // stored beside it.
    info[9] = char(0x01);
    ASSERT_TRUE(setXattr(path, QStringLiteral("com.apple.FinderInfo"), info));

    // Going upwards on one file also shows that the old label is cleared. If 2 were merely added
    // to 1, the bits 0x02 and 0x04 would combine and read back as 3.
    for (int label = 0; label <= 7; ++label) {
        ASSERT_TRUE(setLabelNumber(path, label)) << label;
        EXPECT_EQ(labelNumber(path), label);
        const QByteArray stored = *getXattr(path, QStringLiteral("com.apple.FinderInfo"));
        EXPECT_EQ(stored.left(9), info.left(9));
        // The label takes three bits, starting at the second lowest of byte 9. Label 5 is shifted
        // to 0x0A, and with the kept bit the byte becomes 0x0B.
        EXPECT_EQ(quint8(stored[9]), quint8(0x01 | (label << 1)));
        EXPECT_EQ(stored.mid(10), info.mid(10));
    }
    // Three bits hold 0 to 7, so the values just outside are refused rather than cut down to fit.
    EXPECT_FALSE(setLabelNumber(path, 8));
    EXPECT_FALSE(setLabelNumber(path, -1));
}

TEST(FileLabels, ClearingTheOnlyInformationRemovesTheAttribute)
{
    XATTR_TEST_DIR_OR_SKIP(dir);
    const QString path = makeFile(*dir, QStringLiteral("f"));
    ASSERT_TRUE(setLabelNumber(path, 6));
    // Setting a label on a bare file creates the whole 32-byte record, with the label as its only
    // content.
    EXPECT_EQ(getXattr(path, QStringLiteral("com.apple.FinderInfo"))->size(), 32);
    ASSERT_TRUE(setLabelNumber(path, 0));
    // With the label cleared nothing but zeros would remain, so the attribute is removed. In the
    // test above, label 0 kept it because other bytes were in use.
    EXPECT_FALSE(getXattr(path, QStringLiteral("com.apple.FinderInfo")));
    EXPECT_EQ(labelNumber(path), 0);
    EXPECT_TRUE(setLabelNumber(path, 0)) << "no attribute and no label is already the wanted state";
}

TEST(FileLabels, DamagedFinderInfoReadsAsUnknownAndIsNotOverwritten)
{
    XATTR_TEST_DIR_OR_SKIP(dir);
    const QString path = makeFile(*dir, QStringLiteral("f"));
    // Six bytes instead of 32, too short to reach byte 9, where the label is kept.
    const QByteArray damaged("short\x0e", 6);
    ASSERT_TRUE(setXattr(path, QStringLiteral("com.apple.FinderInfo"), damaged));
    // This checks for an empty optional, not for label 0: a damaged record gives no answer, while
    // a missing one gives 0.
    EXPECT_FALSE(labelNumber(path));
    // Writing a label would mean inventing the rest of the record, so the call fails and the
    // stored bytes stay as they were.
    EXPECT_FALSE(setLabelNumber(path, 3));
    EXPECT_EQ(getXattr(path, QStringLiteral("com.apple.FinderInfo")), damaged);
}

TEST(FileLabels, NamesAndColoursCoverEveryLabelNumber)
{
    // Labels 0 to 7 serve as indexes into both lists, so each needs 8 entries. The sizes are
    // asserted first because the at() calls below need those entries to exist.
    ASSERT_EQ(fileLabels().size(), 8);
    ASSERT_EQ(fileLabelColors().size(), 8);
    EXPECT_EQ(fileLabels().at(0), QStringLiteral("None"));
    EXPECT_EQ(fileLabels().at(2), QStringLiteral("Green"));
    EXPECT_EQ(fileLabels().at(6), QStringLiteral("Red"));
}
