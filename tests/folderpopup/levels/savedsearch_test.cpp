// SPDX-License-Identifier: GPL-3.0-or-later
// Saved searches: the query subset, the walk of the scopes, and a saved-search level.

#include "folderfixture.h"

#include "platform/storage/savedsearch.h"

#include <QFileInfo>

using platform::SavedSearch;

namespace {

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
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
}

} // namespace

TEST(SavedSearchQuery, EvaluatesTheSubsetAndRefusesTheRest)
{
    QTemporaryDir dir;
    for (const char *name : {"Report.TXT", "résumé.txt", "photo.png", "notes"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    struct Case {
        const char *query;
        QStringList matches;
    } const cases[] = {
        {"kMDItemFSName == \"*.txt\"", {"résumé.txt"}},
        {"kMDItemFSName == \"*.txt\"c", {"Report.TXT", "résumé.txt"}},
        {"kMDItemDisplayName = \"resume*\"cd", {"résumé.txt"}},
        {"(kMDItemFSName == \"*.txt\"c) && !(kMDItemFSName == \"R*\")", {"résumé.txt"}},
        {"kMDItemContentTypeTree == \"public.image\" || kMDItemFSName == \"notes\"", {"notes", "photo.png"}},
        {"kMDItemFSSize > 4 && kMDItemFSName != \"*.*\"", {"notes"}},
        {"true", {"notes", "photo.png", "Report.TXT", "résumé.txt"}},
    };
    for (const Case &c : cases) {
        QString error;
        const std::optional<SavedSearch> search = SavedSearch::parse(QString::fromUtf8(c.query), &error);
        ASSERT_TRUE(search) << c.query << ": " << qPrintable(error);
        const QList<platform::SavedSearchResult> results = search->run({dir.path()}, SavedSearch::SortKey::Name);
        QStringList names;
        for (const platform::SavedSearchResult &r : results)
            names << r.displayName;
        EXPECT_EQ(names, c.matches) << c.query;
    }
    for (const char *bad : {"kMDItemTextContent == \"x\"", "InRange(kMDItemFSContentChangeDate,$time.today(-7),$time.today(+1))",
                            "(kMDItemFSName == \"a\"", "kMDItemFSName < \"a\"", "kMDItemFSSize == \"big\""}) {
        QString error;
        EXPECT_FALSE(SavedSearch::parse(QString::fromUtf8(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(SavedSearchFile, ReadsQueryAndScopesAndRefusesWhatIsNone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Recent.savedSearch"));
    writeSavedSearch(file, QStringLiteral("kMDItemFSName == \"*\""), {QStringLiteral("kMDQueryScopeHome"), QStringLiteral("relative/x"), dir.path()});
    const std::optional<platform::SavedSearchDefinition> definition = SavedSearch::read(file);
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->rawQuery, QStringLiteral("kMDItemFSName == \"*\""));
    EXPECT_EQ(definition->scopes, (QStringList{QDir::homePath(), dir.path()})) << "relative scopes are dropped";

    QFile broken(dir.filePath(QStringLiteral("Broken.savedSearch")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<plist><dict><key>RawQuery</key>");
    broken.close();
    QString error;
    EXPECT_FALSE(SavedSearch::read(broken.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FolderItemTest, SavedSearchLevelShowsPlaceholdersThenResultsInTheItemsOrder)
{
    for (int i = 0; i < 3; ++i)
        makeFile(QStringLiteral("hit-%1.txt").arg(i), 10 - i);
    makeFile(QStringLiteral("other.md"));
    const QString search = m_dir.path() + QStringLiteral("/Hits.savedSearch");
    writeSavedSearch(search, QStringLiteral("kMDItemFSName == \"hit-*\""), {folder()});
    setRevealInFinder(true);
    KTDocument &doc = document(search);
    model().setSortKey(QStringLiteral("name"));
    model().setAscending(false);
    SKPViewController level(QUrl::fromLocalFile(search), &doc, {});
    EXPECT_FALSE(level.canAcceptDroppingFile());
    ASSERT_TRUE(waitFor([&] { return level.images().size() == 4; }));
    EXPECT_EQ(names(level), (QStringList{"Loading", "Loading", "Loading", QStringLiteral("Reveal in Finder")}));
    // Descending: display index 0 shows the last result of the ascending search.
    for (int i = 0; i < 3; ++i)
        (void)level.cellForIndex(i);
    EXPECT_EQ(names(level).mid(0, 3), (QStringList{"hit-2.txt", "hit-1.txt", "hit-0.txt"}));
    EXPECT_FALSE(level.images().first()->filetype.has_value());
    EXPECT_FALSE(level.images().first()->special.has_value());
    EXPECT_EQ(level.dropFiles({path(QStringLiteral("other.md"))}, {}, SKPViewController::Copy), 0);
}
