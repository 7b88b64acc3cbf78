// SPDX-License-Identifier: GPL-3.0-or-later
// Saved-search levels: placeholders then results in the item's order, live changes, what the level
// says about a search it cannot fully run, the access-denied entry, and the document's query.

#include "folderfixture.h"

#include "platform/storage/metadataquery.h"

#include <QFileInfo>

namespace {

// Builds saved-search files as small XML property lists and checks the levels that run them
// against real files. A test writes its files and the search, sets the sort order on the
// document's model, then constructs the level and waits until the expected number of entries has
// arrived. Result entries are called "Loading" until their cell is requested, so names are
// compared through a helper that asks for each cell in turn. Text is escaped on its way into the
// XML, so the quotes in a query such as name == "x" are written as &quot; and read back as quotes.
void writeSavedSearch(const QString &path, const QString &query, const QStringList &scopes)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                 "<key>RawQuery</key><string>%1</string><key>SearchCriteria</key><dict>"
                                 "<key>FXScopeArrayOfPaths</key><array>")
                      .arg(query.toHtmlEscaped());
    for (const QString &scope : scopes)
        xml += QStringLiteral("<string>%1</string>").arg(scope.toHtmlEscaped());
    xml += QStringLiteral("</array></dict></dict></plist>");
    QFile file(path);
    // A failed assertion returns from this helper only, not from the test that called it. The file
    // is flushed and closed when the helper returns, so it is complete before a level reads it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
}

/// The names the level shows once every placeholder has been asked for.
QStringList loadedNames(SKPViewController &level)
{
    QStringList list;
    // Asking for the cell is what turns a placeholder into a named entry, so this loop changes the
    // level as well as reading it.
    for (int i = 0; i < level.numberOfCells(); ++i)
        list << level.cellForIndex(i)->name;
    return list;
}

} // namespace

TEST_F(FolderItemTest, SavedSearchLevelShowsPlaceholdersThenResultsInTheItemsOrder)
{
    for (int i = 0; i < 3; ++i)
        makeFile(QStringLiteral("hit-%1.txt").arg(i), 10 - i);
    // Does not match hit-*, so it must stay out of the results; it serves later as the file to
    // drop.
    makeFile(QStringLiteral("other.md"));
    const QString search = m_dir.path() + QStringLiteral("/Hits.savedSearch");
    writeSavedSearch(search, QStringLiteral("kMDItemFSName == \"hit-*\""), {folder()});
    setRevealInFinder(true);
    KTDocument &doc = document(search);
    // The order is set before the level exists, because its search starts with the order it finds
    // then.
    model().setSortKey(QStringLiteral("name"));
    model().setAscending(false);
    SKPViewController level(QUrl::fromLocalFile(search), &doc, {});
    EXPECT_FALSE(level.canAcceptDroppingFile());
    // Three hits plus the "Reveal in Finder" entry.
    ASSERT_TRUE(waitFor([&] { return level.images().size() == 4; }));
    EXPECT_EQ(names(level), (QStringList{"Loading", "Loading", "Loading", QStringLiteral("Reveal in Finder")}));
    // Descending: display index 0 shows the last result of the ascending search.
    EXPECT_EQ(loadedNames(level).mid(0, 3), (QStringList{"hit-2.txt", "hit-1.txt", "hit-0.txt"}));
    EXPECT_FALSE(level.images().first()->filetype.has_value());
    EXPECT_FALSE(level.images().first()->special.has_value());
    // Called directly, past canAcceptDroppingFile, to show that the drop itself also takes
    // nothing.
    EXPECT_EQ(level.dropFiles({path(QStringLiteral("other.md"))}, {}, SKPViewController::Copy), 0);
    EXPECT_TRUE(level.notices().isEmpty());
}

TEST_F(FolderItemTest, SavedSearchWithoutSortKeySortsByNameAndChangesOrderWithANewSearch)
{
    // Newest name last: a date order would show them the other way round.
    makeFile(QStringLiteral("b.txt"), 30);
    makeFile(QStringLiteral("a.txt"), 1);
    makeFile(QStringLiteral("c.txt"), 60);
    const QString search = m_dir.path() + QStringLiteral("/Text.savedSearch");
    writeSavedSearch(search, QStringLiteral("kMDItemFSName == \"*.txt\""), {folder()});
    setRevealInFinder(false);
    KTDocument &doc = document(search);
    // With an empty sort key the results come in name order.
    model().setSortKey(QString());
    model().setAscending(true);
    SKPViewController level(QUrl::fromLocalFile(search), &doc, {});
    ASSERT_TRUE(waitFor([&] { return level.images().size() == 3; }));
    EXPECT_EQ(loadedNames(level), (QStringList{"a.txt", "b.txt", "c.txt"}));
    // A QPointer turns null when its object is destroyed, so the check after sort() proves that
    // the old query is already gone when sort() returns.
    const QPointer<platform::MetadataQuery> first(level.query());
    model().setSortKey(QStringLiteral("modDate"));
    level.sort();
    EXPECT_TRUE(first.isNull()) << "a new order is a new search";
    // The wait is on the names, not the count, because three results would fit the old order too.
    // Ascending by date puts the oldest first: c (60), b (30), a (1).
    ASSERT_TRUE(waitFor([&] { return loadedNames(level) == QStringList{"c.txt", "b.txt", "a.txt"}; }))
        << qPrintable(names(level).join(u", "));
}

TEST_F(FolderItemTest, SavedSearchLevelFollowsChangesLiveAndItsDocumentStopsWithIt)
{
    makeFile(QStringLiteral("one.md"));
    const QString search = m_dir.path() + QStringLiteral("/Md.savedSearch");
    writeSavedSearch(search, QStringLiteral("kMDItemFSName == \"*.md\""), {folder()});
    setRevealInFinder(false);
    KTDocument &doc = document(search);
    model().setAscending(true);
    {
        // The inner block ends the level's life while the document lives on, which the last check
        // depends on.
        SKPViewController level(QUrl::fromLocalFile(search), &doc, {});
        ASSERT_TRUE(waitFor([&] { return level.images().size() == 1; }));
        // The folder is made after the search has started, so a match inside a new subfolder has
        // to be noticed as well.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sub"))));
        makeFile(QStringLiteral("sub/two.md"));
        ASSERT_TRUE(waitFor([&] { return level.images().size() == 2; }, 3000)) << "within 3 seconds";
        EXPECT_EQ(loadedNames(level), (QStringList{"one.md", "two.md"}));
        ASSERT_TRUE(QFile::remove(path(QStringLiteral("one.md"))));
        ASSERT_TRUE(waitFor([&] { return level.images().size() == 1; }, 3000));
        // Each lockQuery(true) is paired with a lockQuery(false), even where the first one
        // returned null.
        EXPECT_NE(doc.lockQuery(true), nullptr);
        (void)doc.lockQuery(false);
    }
    EXPECT_EQ(doc.lockQuery(true), nullptr) << "nothing runs while no saved-search level is shown";
    (void)doc.lockQuery(false);
}

TEST_F(FolderItemTest, SavedSearchLevelSaysWhatItCouldNotSearch)
{
    makeFile(QStringLiteral("photo.png"));
    const QString search = m_dir.path() + QStringLiteral("/Odd.savedSearch");
    // Three things are reported: the attribute kMDItemAuthors, the scope /proc and the scope that
    // is not an absolute path. The file name half of the query still runs and finds photo.png.
    writeSavedSearch(search, QStringLiteral("kMDItemAuthors == \"Ann\" || kMDItemFSName == \"*.png\""),
                     {folder(), QStringLiteral("/proc"), QStringLiteral("relative")});
    setRevealInFinder(false);
    KTDocument &doc = document(search);
    SKPViewController level(QUrl::fromLocalFile(search), &doc, {});
    ASSERT_TRUE(waitFor([&] { return level.images().size() == 1; }));
    const QString said = level.notices().join(u'\n');
    EXPECT_TRUE(said.contains(u"kMDItemAuthors")) << qPrintable(said);
    EXPECT_TRUE(said.contains(u"/proc")) << qPrintable(said);
    EXPECT_TRUE(said.contains(u"relative")) << qPrintable(said);
    EXPECT_EQ(level.notices().count(), 3) << "each once";

    // Counted from 1, character 30 is the stray w: the bracket and the attribute name take 19, the
    // closing quote is the 26th, and "cd" and a space bring it to 29.
    writeSavedSearch(search, QStringLiteral("(kMDItemDisplayName == \"x\"cd w)"), {folder()});
    // sort() takes up the rewritten file, and the notice about it is there as soon as the call
    // returns, so no wait is needed.
    level.sort();
    EXPECT_TRUE(level.notices().join(u' ').contains(u"at character 30")) << qPrintable(level.notices().join(u' '));
    EXPECT_EQ(level.images().size(), 1) << "the level keeps what it showed";
}

TEST_F(FolderItemTest, AScopeTheUserCannotReadShowsTheAccessDeniedEntry)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("private"))));
    const QString locked = path(QStringLiteral("private"));
    // The check applies to every query in the process, not to one level. It refuses exactly this
    // folder, so the test works whatever rights its user has.
    platform::setMetadataQueryAccessCheckForTesting([locked](const QString &p) { return p != locked; });
    const QString search = m_dir.path() + QStringLiteral("/Private.savedSearch");
    writeSavedSearch(search, QStringLiteral("true"), {locked});
    setRevealInFinder(false);
    Settings::shared().setBool(QStringLiteral("KTDimSmartFolderIcon"), true);
    KTDocument &doc = document(search);
    SKPViewController level(QUrl::fromLocalFile(search), &doc, {});
    ASSERT_TRUE(waitFor([&] { return level.images().size() == 1; }));
    // An empty function removes the replaced check, which would otherwise outlast this test and
    // its captured path.
    platform::setMetadataQueryAccessCheckForTesting({});
    // The only entry stands for the refused scope; its name is read through its cell like that of
    // a result.
    EXPECT_EQ(loadedNames(level), QStringList{QStringLiteral("Access Denied")});
    const SKPItemEntryPtr entry = level.images().first();
    EXPECT_TRUE(entry->isAccessDenied());
    EXPECT_TRUE(entry->inaccessible);
    EXPECT_FALSE(entry->icon.isNull());
}
