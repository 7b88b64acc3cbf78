// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/bookmark.h"
#include "platform/data/propertylist.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::Bookmark;
using platform::ResolvedBookmark;

namespace {

// Fixture with a temporary folder for each test and two helpers: file() puts an item there, and
// bookmark() turns a path into bookmark data. Paths from file() are not canonical, so tests that
// expect a resolved path usually compare with canonicalFilePath(), which also holds when the
// temporary folder itself is reached through a link.
class BookmarkTest : public testing::Test
{
protected:
    QString file(const QString &name, const QByteArray &data = "x")
    {
        const QString path = m_dir.filePath(name);
        skptest::writeFile(path, data);
        return path;
    }
    // Uses EXPECT because the ASSERT macros return without a value and so cannot be used here. On
    // failure the caller gets an empty array, which Bookmark::resolve refuses, so the test goes on
    // without dereferencing an empty optional.
    QByteArray bookmark(const QString &path)
    {
        const std::optional<QByteArray> data = Bookmark::create(path);
        EXPECT_TRUE(data) << path.toStdString();
        return data.value_or(QByteArray());
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BookmarkTest, ResolvesFilesAndFoldersWhereTheyAre)
{
    const QString path = file(QStringLiteral("a.plist"));
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &item : {path, folder}) {
        const std::optional<ResolvedBookmark> r = Bookmark::resolve(bookmark(item));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->path, QFileInfo(item).canonicalFilePath());
        // Neither item was moved or replaced since its bookmark was made, so path and identity
        // both still match.
        EXPECT_FALSE(r->stale);
    }
    EXPECT_TRUE(Bookmark::create(m_dir.filePath(QStringLiteral("folder/")))) << "a trailing slash names the folder";
    // A bookmark records the identity of an existing item, so none can be made for a name with
    // nothing behind it.
    EXPECT_FALSE(Bookmark::create(m_dir.filePath(QStringLiteral("missing"))));
}

TEST_F(BookmarkTest, RecordsTheTargetOfASymbolicLink)
{
    const QString target = file(QStringLiteral("target"));
    const QString link = m_dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    const QByteArray data = bookmark(link);
    // With the link gone, the data can resolve only if it recorded the target's path and not the
    // link's.
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(Bookmark::resolve(data)->path, QFileInfo(target).canonicalFilePath());
}

TEST_F(BookmarkTest, SteadyFoldersMakeTheSameDataAsEachItemResolvedAlone)
{
    // A folder reached through a link, a link to a file elsewhere and one to a folder, a package
    // named with its trailing slash: the kept folder path must not change what is recorded.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("real/note.rtfd"))));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("elsewhere"))));
    file(QStringLiteral("real/note.rtf"));
    file(QStringLiteral("elsewhere/target.rtf"));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("real")), m_dir.filePath(QStringLiteral("linked"))));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("elsewhere/target.rtf")),
                            m_dir.filePath(QStringLiteral("real/link.rtf"))));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("elsewhere")), m_dir.filePath(QStringLiteral("real/folderlink"))));
    const QStringList items{
        m_dir.filePath(QStringLiteral("real/note.rtf")),      m_dir.filePath(QStringLiteral("linked/note.rtf")),
        m_dir.filePath(QStringLiteral("linked/note.rtfd/")),  m_dir.filePath(QStringLiteral("linked/link.rtf")),
        m_dir.filePath(QStringLiteral("linked/folderlink")),  m_dir.filePath(QStringLiteral("linked/./note.rtf")),
        m_dir.filePath(QStringLiteral("linked/../real/note.rtf")), m_dir.filePath(QStringLiteral("linked")),
        m_dir.filePath(QStringLiteral("linked/missing.rtf")), m_dir.filePath(QStringLiteral("missing/note.rtf")),
        QStringLiteral("/"),                                  QStringLiteral("relative/note.rtf"),
    };
    // The expected results are taken before any SteadyFolders object exists, so they come from the
    // plain route. Failures are kept as empty optionals, because items that cannot be bookmarked
    // must fail in the same way later.
    QList<std::optional<QByteArray>> alone;
    for (const QString &item : items)
        alone.append(Bookmark::create(item));
    // Bookmark::create is not handed this object. Its being alive is what changes how folders are
    // looked up, so it must outlive both passes.
    const Bookmark::SteadyFolders steady;
    for (int pass = 0; pass < 2; ++pass) // the second pass takes the kept folder paths
        for (qsizetype i = 0; i < items.size(); ++i)
            EXPECT_EQ(Bookmark::create(items[i]), alone[i]) << items[i].toStdString() << " pass " << pass;
    // Equal bytes alone could hide a mistake common to both routes, so one result is checked for
    // meaning: linked/note.rtf resolves to the real note.rtf.
    EXPECT_EQ(Bookmark::resolve(*Bookmark::create(items[1]))->path, QFileInfo(items[0]).canonicalFilePath());
}

TEST_F(BookmarkTest, AMovedItemIsFoundOnlyAmongTheCandidatesAndIsStale)
{
    const QString path = file(QStringLiteral("old"));
    const QByteArray data = bookmark(path);
    const QString moved = m_dir.filePath(QStringLiteral("new"));
    // A rename keeps the inode, which is how the item can still be recognised under its new name.
    ASSERT_TRUE(QFile::rename(path, moved));
    // Made while the moved file still exists, so the two cannot share an inode and this one is a
    // true wrong candidate.
    const QString other = file(QStringLiteral("other"));

    QString error;
    // With nothing at the recorded path and no candidates, resolving fails with a message. It does
    // not search the folder, although the moved file is right there.
    EXPECT_FALSE(Bookmark::resolve(data, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // A candidate is accepted for its identity, not merely because it exists.
    EXPECT_FALSE(Bookmark::resolve(data, {other}));
    const std::optional<ResolvedBookmark> r = Bookmark::resolve(data, {other, moved});
    ASSERT_TRUE(r);
    // The answer is the candidate's path as it was passed in. It is stale because the data still
    // records the old path, so the caller should make a new bookmark.
    EXPECT_EQ(r->path, moved);
    EXPECT_TRUE(r->stale);
}

TEST_F(BookmarkTest, AFileReplacedInPlaceResolvesStaleAtItsPath)
{
    // Saving by writing beside and renaming gives the file a new inode at the same path.
    const QString path = file(QStringLiteral("prefs.plist"), "one");
    const QByteArray data = bookmark(path);
    QSaveFile save(path);
    ASSERT_TRUE(save.open(QIODevice::WriteOnly));
    save.write("two");
    ASSERT_TRUE(save.commit());

    const std::optional<ResolvedBookmark> r = Bookmark::resolve(data);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, QFileInfo(path).canonicalFilePath());
    // The path is right but the recorded inode is not, so the item is accepted and reported as
    // stale.
    EXPECT_TRUE(r->stale);
    EXPECT_FALSE(Bookmark::resolve(*Bookmark::create(path))->stale) << "a renewed bookmark is current";

    // A folder now standing where the file was is not the bookmarked item.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    // A different inode at the path is tolerated only while the kind of item matches. The data
    // says file, so a folder there is refused.
    EXPECT_FALSE(Bookmark::resolve(data));
}

TEST_F(BookmarkTest, DamagedOrForeignDataResolvesToNothing)
{
    const QString path = file(QStringLiteral("f"));
    // Bookmark data is itself a property list dictionary, so a good one can be decoded, changed in
    // a single field and encoded again. Each case made this way differs from valid data in just
    // that field.
    const QVariantMap good = platform::plistDict(*platform::readPropertyList(bookmark(path))).value();
    // An invalid QVariant means that the key is left out altogether; a valid one replaces the
    // value or adds the key.
    const auto withField = [&](const QString &key, const QVariant &value) {
        QVariantMap m = good;
        if (value.isValid())
            m.insert(key, value);
        else
            m.remove(key);
        return *platform::writePropertyList(m, platform::PlistFormat::Binary);
    };
    struct Case {
        const char *what;
        QByteArray data;
    };
    // The cases go from data that cannot be parsed, through a list of the wrong shape, to
    // dictionaries with one missing, mistyped or unacceptable field. The last is one byte over
    // kMaxSize.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a property list", QByteArray("book\x00\x00\x02\x00mark", 12)},
        {"an array", *platform::writePropertyList(QVariantList{path}, platform::PlistFormat::Binary)},
        {"no inode", withField(QStringLiteral("inode"), QVariant())},
        {"path is data", withField(QStringLiteral("path"), QByteArray("/etc"))},
        {"relative path", withField(QStringLiteral("path"), QStringLiteral("etc/passwd"))},
        {"newer version", withField(QStringLiteral("SKPBookmarkVersion"), qint64(2))},
        {"oversized", QByteArray(Bookmark::kMaxSize + 1, 'b')},
    };
    for (const Case &c : cases) {
        // Declared inside the loop, so that a message from an earlier case cannot satisfy the
        // check for a later one.
        QString error;
        EXPECT_FALSE(Bookmark::resolve(c.data, {}, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // Unlike the inode, this field may be missing. The data still resolves because f really is a
    // file.
    EXPECT_TRUE(Bookmark::resolve(withField(QStringLiteral("directory"), QVariant()))) << "kind defaults to file";
}

// Bookmarks are written by a fast path of their own: its bytes must be the general property list
// writer's, whatever the path's length (length markers, offset sizes) or characters.
TEST_F(BookmarkTest, DataIsExactlyTheGeneralWritersBinaryList)
{
    const QString folder = m_dir.filePath(QStringLiteral("deep"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A binary property list stores ASCII strings one byte to a character and others as UTF-16.
    // The accented and Japanese names take the second form, and the emoji needs two UTF-16 units
    // for one character, so a count of characters would be wrong.
    QStringList names{QStringLiteral("a"), QStringLiteral("Note 00001.rtf"), QStringLiteral("caf\u00e9 \u65e5\u672c.rtf"),
                      QStringLiteral("emoji \U0001F600.rtf")};
    // Names that put the whole path around 14/15 characters and the offset table around 256 bytes.
    for (const int length : {1, 2, 3, 100, 140, 150, 155, 160, 200, 250})
        names << QString(length, QLatin1Char('n'));
    // The folder itself is added as an absolute path, to cover a bookmark whose directory field is
    // true.
    names << folder;
    for (const QString &name : std::as_const(names)) {
        const QString path = QDir::isAbsolutePath(name) ? name : file(QStringLiteral("deep/") + name);
        const QByteArray data = bookmark(path);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The order of entries here does not matter, as QVariantMap sorts by key. The fast path
        // must produce that sorted order to match.
        const QVariantMap map{{QStringLiteral("SKPBookmarkVersion"), Bookmark::kVersion},
                              {QStringLiteral("path"), QFileInfo(path).canonicalFilePath()},
                              {QStringLiteral("device"), qint64(st.st_dev)},
                              {QStringLiteral("inode"), qint64(st.st_ino)},
                              {QStringLiteral("directory"), S_ISDIR(st.st_mode)}};
        // Compared as hex so that a mismatch prints readable text instead of raw bytes.
        EXPECT_EQ(data.toHex(), platform::writePropertyList(map, platform::PlistFormat::Binary)->toHex())
            << name.toStdString();
        const std::optional<ResolvedBookmark> r = Bookmark::resolve(data);
        ASSERT_TRUE(r) << name.toStdString();
        EXPECT_EQ(r->path, QFileInfo(path).canonicalFilePath());
    }
}

// Nothing here creates the folder: access is counted by path and granted without the item having
// to exist.
TEST(BookmarkAccess, StartAndStopAreCountedAndAlwaysGranted)
{
    const QString path = QStringLiteral("/some/granted/folder");
    EXPECT_EQ(Bookmark::accessCount(path), 0);
    EXPECT_TRUE(Bookmark::startAccessing(path));
    // A second start for the same path raises the count to 2, so each start needs a stop of its
    // own.
    EXPECT_TRUE(Bookmark::startAccessing(path));
    EXPECT_EQ(Bookmark::accessCount(path), 2);
    Bookmark::stopAccessing(path);
    Bookmark::stopAccessing(path);
    Bookmark::stopAccessing(path);
    EXPECT_EQ(Bookmark::accessCount(path), 0) << "an extra stop does not go below zero";
}
