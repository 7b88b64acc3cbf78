// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/access/aliases.h"
#include "core/access/ktaliassolver.h"
#include "core/access/revealinfinder.h"
#include "platform/files/bookmark.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "tests/core/access/solverfixture.h"
#include "tests/fakes/testservices.h"
#include "tests/core/recordingprompts.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using skptest::GrantsTest;
using skptest::makeDir;

// The tests cover how a path becomes something the program may read: the marker URL, one-step link
// resolution, the fallback to a granted folder, the rule for when a grant covers a path, and the
// storage of grants. Aliases::setAccessTest() replaces the readability check for the whole
// process, so the tests that set it clear it again with an empty function. The storage tests use
// the GrantsTest fixture, where a solver destroyed and made anew over the same defaults plays the
// part of a restart.
TEST(RevealInFinder, MarkerIsARelativeUrlRecognisedByItsPath)
{
    const QUrl marker = RevealInFinder::revealInFinder();
    EXPECT_FALSE(marker.isLocalFile());
    EXPECT_TRUE(marker.isRelative());
    EXPECT_TRUE(RevealInFinder::isRevealInFinder(marker));
    // The scheme does not matter, only the path. A file URL fails because its path is
    // "/RevealInFinder", with a leading slash.
    EXPECT_TRUE(RevealInFinder::isRevealInFinder(QUrl(QStringLiteral("other:RevealInFinder"))));
    EXPECT_FALSE(RevealInFinder::isRevealInFinder(QUrl::fromLocalFile(QStringLiteral("/RevealInFinder"))));
    EXPECT_FALSE(RevealInFinder::isRevealInFinder(QUrl(QStringLiteral("RevealInFinder2"))));
}

TEST(Aliases, SymbolicLinksAreFollowedOneStepFromTheirFolder)
{
    QTemporaryDir root;
    const QString links = makeDir(root, QStringLiteral("Links"));
    struct Case {
        const char *name;
        QString destination;
        QString resolved;
    };
    // Relative destinations count from the folder that holds the link: "../Other/T" inside Links
    // gives Other/T beside Links. Resolving stops after one step, so the link to itself yields its
    // own path instead of looping.
    const Case cases[] = {
        {"relative", QStringLiteral("Target"), links + QStringLiteral("/Target")},
        {"up", QStringLiteral("../Other/T"), QFileInfo(links).path() + QStringLiteral("/Other/T")},
        {"absolute", QStringLiteral("/srv/data/Target"), QStringLiteral("/srv/data/Target")},
        {"itself", QStringLiteral("itself"), links + QStringLiteral("/itself")},
    };
    // Most destinations do not exist, so everything is declared readable; the grant fallback then
    // stays out of play.
    Aliases::setAccessTest([](const QString &) { return true; });
    for (const Case &c : cases) {
        const QString link = links + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(QFile::link(c.destination, link)) << c.name;
        EXPECT_TRUE(Aliases::isAlias(link)) << c.name;
        QUrl untouched(QStringLiteral("file:///untouched"));
        EXPECT_EQ(Aliases::aliasResolvedTest(QUrl::fromLocalFile(link), &untouched, true).toLocalFile(), c.resolved)
            << c.name;
        EXPECT_EQ(untouched, QUrl(QStringLiteral("file:///untouched"))) << "readable items leave it alone";
    }
    // Back to the real check, which the isAccessible() calls on the plain and the missing file
    // below depend on.
    Aliases::setAccessTest({});

    skptest::writeFile(links + QStringLiteral("/plain"), "x");
    EXPECT_FALSE(Aliases::isAlias(links + QStringLiteral("/plain")));
    EXPECT_FALSE(Aliases::getAliasPath(links + QStringLiteral("/plain")));
    // A path that is no link comes back unchanged, even when nothing exists there.
    EXPECT_EQ(Aliases::aliasResolved(QStringLiteral("/a/b")), QStringLiteral("/a/b"));
    EXPECT_TRUE(Aliases::isAccessible(links + QStringLiteral("/plain")));
    EXPECT_FALSE(Aliases::isAccessible(links + QStringLiteral("/missing")));
}

TEST(Aliases, UnreadableItemsFallBackToTheGrantThatCoversThem)
{
    QTemporaryDir root;
    const QString data = makeDir(root, QStringLiteral("Data"));
    const QString data2 = makeDir(root, QStringLiteral("Data2"));
    skptest::TestServices services;
    KTAliasSolver &solver = services.installGrants();
    ASSERT_EQ(solver.addGrantsForPaths({data}), 1);
    // Nothing counts as readable, so each lookup has to go through the grants.
    Aliases::setAccessTest([](const QString &) { return false; });
    RecordingPrompts prompts;
    prompts.answer = [](const KTAlert &) { return 1; }; // "No"

    QUrl grant;
    const QUrl inside = QUrl::fromLocalFile(data + QStringLiteral("/sub/x"));
    // The item lies under Data, so its own URL comes back and the second argument receives the
    // granted folder.
    EXPECT_EQ(Aliases::aliasResolvedTest(inside, &grant, true), inside);
    EXPECT_EQ(grant, QUrl::fromLocalFile(data));

    // A sibling whose name merely starts with the granted name is not covered.
    const QUrl sibling = QUrl::fromLocalFile(data2 + QStringLiteral("/x"));
    grant.clear();
    // With false as the last argument an uncovered item is returned as it is, and the user is not
    // asked.
    EXPECT_EQ(Aliases::aliasResolvedTest(sibling, &grant, false), sibling);
    EXPECT_TRUE(grant.isEmpty());
    EXPECT_TRUE(prompts.shown.isEmpty());
    // With true the user is asked; after "No" the result is empty, so the caller has no path to
    // use.
    EXPECT_TRUE(Aliases::aliasResolvedTest(sibling, &grant, true).isEmpty());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].kind, RecordingPrompts::Kind::Question);
    EXPECT_EQ(prompts.shown[0].alert.message, QStringLiteral("Not permitted"));
    EXPECT_EQ(prompts.shown[0].alert.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(prompts.accessRequests.isEmpty()) << "'No' opens no window";
    prompts.answer = {}; // "Yes"
    // "Yes" asks for access to the item itself, but the call still returns nothing. A null grant
    // pointer is accepted.
    EXPECT_TRUE(Aliases::aliasResolvedTest(sibling, nullptr, true).isEmpty());
    EXPECT_EQ(prompts.accessRequests, QStringList{sibling.toLocalFile()});

    Aliases::setAccessTest({});
    // Grants are removed by their index in the list; the one added above is number 0.
    solver.removeGrants({0});
    EXPECT_TRUE(solver.bookmarks().isEmpty());
}

TEST(KTAliasSolverCoverage, ComparesCanonicalPathComponents)
{
    QTemporaryDir root;
    const QString data = makeDir(root, QStringLiteral("Data"));
    makeDir(root, QStringLiteral("Data2"));
    makeDir(root, QStringLiteral("Data/inner"));
    const QString link = root.filePath(QStringLiteral("LinkToData"));
    ASSERT_TRUE(QFile::link(data, link));
    // makeDir() returns canonical paths, so the paths put together by hand need the same base, or
    // a temporary folder behind a link would spoil the comparison.
    const QString base = QFileInfo(root.path()).canonicalFilePath();
    struct Case {
        QString path;
        QString grant;
        bool covered;
    };
    // Whole components are compared: "Data" covers neither "Data2" nor "Dat", and
    // "Data/../Data2/x" is judged by where it leads. Links are resolved on both sides, a trailing
    // slash changes nothing, parts that do not exist yet are allowed, and an empty path is never
    // covered.
    const Case cases[] = {
        {data, data, true},
        {data + QStringLiteral("/inner/file"), data, true},
        {data + QStringLiteral("/not/there/yet"), data, true},
        {base + QStringLiteral("/Data2/x"), data, false},
        {base + QStringLiteral("/Dat"), data, false},
        {base, data, false},
        {data + QStringLiteral("/../Data2/x"), data, false},
        {data + QStringLiteral("/inner/file"), data + QLatin1Char('/'), true},
        {link + QStringLiteral("/inner"), data, true},
        {data + QStringLiteral("/inner"), link, true},
        {QStringLiteral("/etc/passwd"), QStringLiteral("/"), true},
        {QString(), data, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KTAliasSolver::pathIsCovered(c.path, c.grant), c.covered)
            << c.path.toStdString() << " by " << c.grant.toStdString();
    }
}

TEST_F(GrantsTest, GrantsAreStoredAsAnArrayOfBookmarksAndAccessedWhileLoaded)
{
    {
        auto solver = makeGrants();
        solver->addGrantsForPaths({m_a, m_b});
        // A loaded solver holds one access per granted folder. Its destructor must give it back,
        // which the count of 0 after the block checks.
        EXPECT_EQ(platform::Bookmark::accessCount(m_a), 1);
        // "bplist00" is the signature at the start of a binary property list.
        EXPECT_TRUE(m_defaults->dataForKey(QStringLiteral("KTAliasSolverWindowControllerBookmarks")).startsWith("bplist00"));
        EXPECT_EQ(storedGrants(), solver->bookmarks());
    }
    EXPECT_EQ(platform::Bookmark::accessCount(m_a), 0);
    auto reloaded = makeGrants();
    ASSERT_EQ(reloaded->bookmarks().size(), 2);
    // The second grant is still the second after reloading, so the stored order is kept.
    EXPECT_EQ(platform::Bookmark::resolve(reloaded->bookmarks().at(1))->path, m_b);
    EXPECT_EQ(platform::Bookmark::accessCount(m_b), 1);
}

TEST_F(GrantsTest, DamagedStoredGrantsAreKeptAsideNotLost)
{
    // Three kinds of damage: bytes that are no property list, a valid list whose element is not
    // data, and a value that is not data at all.
    const QVariant damaged[] = {
        QByteArray("not a plist"),
        *platform::writePropertyList(QVariantList{QStringLiteral("a string")}, platform::PlistFormat::Binary),
        QStringLiteral("text instead of data"),
    };
    for (const QVariant &value : damaged) {
        m_defaults->setObject(value, QStringLiteral("KTAliasSolverWindowControllerBookmarks"));
        // Removes the copy left by the previous round, so the check below sees only what this
        // round put aside.
        m_defaults->removeObjectForKey(QStringLiteral("KTAliasSolverWindowControllerBookmarks") + QStringLiteral("-damaged"));
        auto solver = makeGrants();
        EXPECT_TRUE(solver->bookmarks().isEmpty());
        EXPECT_EQ(m_defaults->objectForKey(QStringLiteral("KTAliasSolverWindowControllerBookmarks")), value) << "untouched on load";
        // The first change has to write the key, so this is the moment the unreadable value must
        // move to the "-damaged" key before it is overwritten.
        solver->addGrantsForPaths({m_a});
        EXPECT_EQ(m_defaults->objectForKey(QStringLiteral("KTAliasSolverWindowControllerBookmarks") + QStringLiteral("-damaged")),
                  value);
        EXPECT_EQ(storedGrants().size(), 1);
    }
}

