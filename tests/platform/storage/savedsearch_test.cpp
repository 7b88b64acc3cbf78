// SPDX-License-Identifier: GPL-3.0-or-later
// The saved-search query language: patterns, parsing, times, scopes, and the live query over a
// fixture folder, with the scopes a search must refuse.

#include "platform/storage/metadataquery.h"
#include "platform/storage/wildcardpattern.h"
#include "searchfixture.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimeZone>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

using platform::MetadataQuery;
using platform::SavedSearch;
using platform::TextFolding;
using platform::WildcardPattern;

namespace {

// Tests saved searches from the bottom up: wildcard patterns, parsing and its limits, the
// resolving of times, the reading of search files, and then whole queries over temporary folders.
// The query tests mostly go through gather, which parses the text, starts the query and waits for
// the first gathering to end. It hands back the query with a snapshot of the paths, so a live test
// can go on with the same query but has to read the results again to see changes. The default
// locale, the time zone and the access check belong to the whole process, so tests that change
// them put them back.
struct QueryRun {
    std::unique_ptr<MetadataQuery> query;
    QStringList paths;
};

// A text that does not parse is recorded as a failure in the calling test and gives a run with a
// null query and no paths.
QueryRun gather(const QString &text, const QStringList &scopes, bool live = false,
                SavedSearch::SortKey key = SavedSearch::SortKey::Name)
{
    QueryRun run;
    QString error;
    const std::optional<SavedSearch> search = SavedSearch::parse(text, &error);
    EXPECT_TRUE(search) << qPrintable(text) << ": " << qPrintable(error);
    if (!search)
        return run;
    run.query = std::make_unique<MetadataQuery>(*search, scopes, key);
    // The spy is connected before the start, so a gathering that ends at once is not missed.
    QSignalSpy finished(run.query.get(), &MetadataQuery::didFinishGathering);
    EXPECT_TRUE(run.query->start(live));
    EXPECT_TRUE(finished.wait(10000)) << qPrintable(text);
    for (const platform::SavedSearchResult &r : *run.query->results())
        run.paths.append(r.path);
    return run;
}

} // namespace

TEST(WildcardPattern, MatchesWithModifiersAndWithoutBacktracking)
{
    // The flags c and d go to the folding and w to the last argument of the pattern. In the rows
    // below, c lets *.txt match notes.TXT, d lets resume match résumé, and w lets report* match
    // from the second word of a name.
    struct Case {
        const char *pattern;
        bool c, d, w;
        const char *value;
        bool expected;
    } const cases[] = {
        {"*.txt", false, false, false, "notes.txt", true},
        {"*.txt", false, false, false, "notes.TXT", false},
        {"*.txt", true, false, false, "notes.TXT", true},
        {"n?tes*", false, false, false, "notes.txt", true},
        {"n?tes", false, false, false, "nootes", false},
        {"resume", false, true, false, "résumé", true},
        {"RESUME", true, true, false, "Résumé", true},
        {"resume", false, false, false, "résumé", false},
        {"a\\*b", false, false, false, "a*b", true},
        {"a\\*b", false, false, false, "axb", false},
        {"a\\?", false, false, false, "a?", true},
        // Word mode: from the start of any word, words split at spaces, punctuation and case changes.
        {"report*", true, false, true, "Quarterly Report.pdf", true},
        {"port*", true, false, true, "Quarterly Report.pdf", false},
        {"plan*", true, false, true, "MyProjectPlan.odp", true},
        {"plan", true, false, true, "MyProjectPlan.odp", true},
        {"pla", true, false, true, "MyProjectPlan.odp", false},
        {"quarterly report", true, false, true, "the Quarterly Report", true},
        {"milk*", true, true, true, "buy milk and eggs", true},
        {"ilk*", true, true, true, "buy milk and eggs", false},
        {"", false, false, false, "", true},
        {"", false, false, false, "x", false},
        {"*", false, false, false, "", true},
    };
    for (const Case &c : cases) {
        const WildcardPattern pattern(QString::fromUtf8(c.pattern), TextFolding{c.c, c.d}, c.w);
        EXPECT_EQ(pattern.matches(QString::fromUtf8(c.value)), c.expected) << c.pattern << " vs " << c.value;
    }
    // A pattern longer than one machine word of positions.
    const QString longPattern = QStringLiteral("*") + QString(100, u'a') + QStringLiteral("*b");
    // The pattern is a star, 100 letters, a star and a b, more positions than a 64-bit word holds.
    // The first star takes up the surplus of the 150 letters, and the next value differs only in
    // its last character.
    EXPECT_TRUE(WildcardPattern(longPattern, {}, false).matches(QString(150, u'a') + u'b'));
    EXPECT_FALSE(WildcardPattern(longPattern, {}, false).matches(QString(150, u'a') + u'c'));
    // In word mode the match may begin after the space, and the folding lets the capitals match
    // the small letters.
    EXPECT_TRUE(WildcardPattern(longPattern, {true, false}, true).matches(QStringLiteral("x ") + QString(100, u'A') + u'b'));

    // The pathological pattern over long names: a regular-expression engine backtracks for
    // seconds here; this takes time linear in the value.
    const WildcardPattern bad(QStringLiteral("*a*a*a*a*a*a*b"), {}, false);
    const QString longName(200000, u'a');
    QElapsedTimer clock;
    clock.start();
    // Without a b at the end no way of sharing the letters among the stars can succeed, so a
    // backtracking matcher would try them all. Both calls fall under the one time limit.
    EXPECT_FALSE(bad.matches(longName));
    EXPECT_TRUE(bad.matches(longName + u'b'));
    EXPECT_LT(clock.elapsed(), 2000) << "a linear match of 400,000 characters";
}

// Positions count from 1, and an error at the end points one past the last character. In the first
// row the bracket is 1, the name 2 to 14, the operator 16 and 17 and the quoted text 19 to 21, so
// the missing bracket is reported at 22.
TEST(SavedSearchQuery, SyntaxErrorsSayWhere)
{
    struct Case {
        const char *query;
        const char *says;
    } const cases[] = {
        {"(kMDItemFSName == \"a\"", "at character 22: “)” is expected to close the “(” at character 1"},
        {"kMDItemFSName == \"a", "at character 18: the quoted text is not closed"},
        {"kMDItemFSName \"a\"", "at character 15: a comparison operator"},
        {"kMDItemFSName == \"a\"x", "at character 21: “x” is no modifier"},
        {"kMDItemFSName == \"a\" &&", "a comparison is expected, the query ends"},
        {"kMDItemFSName ==[q] \"a\"", "“q” is no modifier"},
        {"kMDItemFSContentChangeDate > $time.tomorrow", "“$time.tomorrow” is no time"},
        {"kMDItemFSContentChangeDate > $time.iso(yesterday)", "is no ISO 8601 date"},
        {"InRange(kMDItemFSSize, 1 2)", "“,” is expected between the two ends of InRange"},
        {"", "the query is empty"},
        {"kMDItemFSName == \"a\" kMDItemFSName == \"b\"", "at character 22: “&&”, “||” or the end"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(SavedSearch::parse(QString::fromUtf8(c.query), &error)) << c.query;
        // Only a part of the message is compared, so the wording around it may change.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << c.query << " → " << qPrintable(error);
    }
    // What real saved searches hold parses, with any modifiers in any order.
    for (const char *good : {"(kMDItemDisplayName == \"rep*\"cdw)", "(kMDItemDisplayName == \"rep*\"wdc)",
                             "kMDItemFSName ==[cd] \"x\"", "(** == \"x*\"cdw) && (_kMDItemGroupId = 13)",
                             "InRange(kMDItemFSContentChangeDate,$time.today(-7),$time.today(+1))",
                             "kMDItemFSSize > 0x10 && kMDItemFSSize < 1e9", "* == 'single'c", "*",
                             "kMDItemContentTypeTree = public.image", "kMDItemLastUsedDate >= $time.this_week(-1)",
                             "kMDItemFSCreationDate > $time.iso(2024-05-01T10:00:00Z)"}) {
        QString error;
        EXPECT_TRUE(SavedSearch::parse(QString::fromUtf8(good), &error)) << good << ": " << qPrintable(error);
    }
}

TEST(SavedSearchQuery, HugeAndDeepQueriesAreRefusedQuickly)
{
    QElapsedTimer clock;
    clock.start();
    QString error;
    // Refused for its length, although it is also nested far too deeply, so the length is looked
    // at first.
    EXPECT_FALSE(SavedSearch::parse(QString(100000, u'('), &error));
    EXPECT_TRUE(error.contains(u"too long")) << qPrintable(error);
    // With 10,004 characters this passes the length check and reaches the nesting limit. The error
    // string is reused, so the check also shows that the earlier message was replaced.
    EXPECT_FALSE(SavedSearch::parse(QString(5000, u'(') + QStringLiteral("true") + QString(5000, u')'), &error));
    EXPECT_TRUE(error.contains(u"nested more than")) << qPrintable(error);
    EXPECT_FALSE(SavedSearch::parse(QString(5000, u'!') + QStringLiteral("true"), &error));
    // Joined, this is 39,998 characters without any nesting, so only the number of comparisons is
    // left to refuse it.
    EXPECT_FALSE(SavedSearch::parse(QStringList(5000, QStringLiteral("x == 1")).join(QStringLiteral("||")), &error));
    EXPECT_TRUE(error.contains(u"comparisons")) << qPrintable(error);
    // A long flat chain within the limits is fine, and evaluates without deep recursion.
    const std::optional<SavedSearch> flat = SavedSearch::parse(QStringList(3000, QStringLiteral("kMDItemFSSize > 1")).join(u"&&"));
    // The chain has 56,998 characters and 3000 comparisons; a lower limit on either would break
    // this case.
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->matches(QDir::rootPath()));
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(SavedSearchQuery, TimesFollowTheLocalCalendarAndTheLocalesWeek)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // weeks start on Monday
    // The size attribute only serves as a left-hand side. What counts is the eight time
    // expressions, whose values come back in the order they stand in the text.
    const std::optional<SavedSearch> search = SavedSearch::parse(QStringLiteral(
        "kMDItemFSSize < $time.now(-60) || kMDItemFSSize < $time.today || kMDItemFSSize < $time.yesterday || "
        "kMDItemFSSize < $time.this_week || kMDItemFSSize < $time.this_week(-1) || kMDItemFSSize < $time.this_month(2) || "
        "kMDItemFSSize < $time.this_year(-1) || kMDItemFSSize < $time.iso(2024-05-01T10:00:00Z)"));
    ASSERT_TRUE(search);
    const QDateTime now(QDate(2026, 12, 19), QTime(15, 30)); // a Saturday
    const std::vector<double> t = search->resolveTimes(now);
    // The start of the day in local time, as seconds since the epoch, which is the form the
    // resolved times take.
    const auto at = [](QDate d) { return double(d.startOfDay().toSecsSinceEpoch()); };
    ASSERT_EQ(t.size(), 8u);
    // The offset of now is in seconds, while those of the calendar expressions count their own
    // unit: weeks, months or years.
    EXPECT_DOUBLE_EQ(t[0], double(now.toSecsSinceEpoch() - 60));
    EXPECT_DOUBLE_EQ(t[1], at(QDate(2026, 12, 19)));
    EXPECT_DOUBLE_EQ(t[2], at(QDate(2026, 12, 18)));
    // The Monday before Saturday the 19th is the 14th, and one week further back is the 7th.
    EXPECT_DOUBLE_EQ(t[3], at(QDate(2026, 12, 14)));
    EXPECT_DOUBLE_EQ(t[4], at(QDate(2026, 12, 7)));
    // Two months on from December runs over the end of the year, to 1 February 2027.
    EXPECT_DOUBLE_EQ(t[5], at(QDate(2027, 2, 1)));
    EXPECT_DOUBLE_EQ(t[6], at(QDate(2025, 1, 1)));
    // The Z fixes the time to UTC, so this value does not depend on the local zone.
    EXPECT_DOUBLE_EQ(t[7], double(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // weeks start on Sunday
    // The search is not parsed again, so the first day of the week has to come from the default
    // locale at the time of resolving. The Sunday before the 19th is the 13th.
    EXPECT_DOUBLE_EQ(search->resolveTimes(now)[3], at(QDate(2026, 12, 13)));
    QLocale::setDefault(saved);
}

TEST(SavedSearchQuery, CalendarTimesMoveOnAtTheComingMidnight)
{
    // Thirty seconds before a new year the day, the month and the year all turn at the same
    // midnight, so one expected moment serves each row that moves.
    const QDateTime evening(QDate(2026, 12, 31), QTime(23, 59, 30));
    struct Case {
        const char *query;
        bool moves;
    };
    const Case cases[] = {
        {"kMDItemFSContentChangeDate > $time.today", true},
        {"kMDItemFSContentChangeDate > $time.this_year(-1)", true},
        {"kMDItemFSName == \"a\" || kMDItemFSContentChangeDate > $time.yesterday(2)", true},
        {"kMDItemFSContentChangeDate > $time.now(-60)", false},
        {"kMDItemFSContentChangeDate > $time.iso(2024-05-01T10:00:00Z)", false},
        {"kMDItemFSName == \"a\"", false},
    };
    for (const Case &c : cases) {
        const std::optional<SavedSearch> search = SavedSearch::parse(QString::fromUtf8(c.query));
        ASSERT_TRUE(search) << c.query;
        const std::optional<QDateTime> next = search->nextCalendarChange(evening);
        // A time relative to now slides on without a jump at midnight, and an ISO time is fixed,
        // so neither has a next change.
        EXPECT_EQ(next.has_value(), c.moves) << c.query;
        if (next) {
            EXPECT_EQ(*next, QDate(2027, 1, 1).startOfDay()) << c.query;
        }
    }
}

TEST(SavedSearchQuery, UnknownAttributesAreFalseAndNamedOnce)
{
    const std::optional<SavedSearch> search = SavedSearch::parse(
        QStringLiteral("kMDItemAuthors == \"x\" || kMDItemAuthors == \"y\" || kMDItemCity == \"z\" || !(kMDItemCity == \"w\")"));
    ASSERT_TRUE(search);
    // Both names stand twice in the query but are listed once, in the order they first appear.
    EXPECT_EQ(search->unknownAttributes(), (QStringList{QStringLiteral("kMDItemAuthors"), QStringLiteral("kMDItemCity")}));
    EXPECT_TRUE(search->matches(QDir::rootPath())) << "the negated unknown comparison is true";
    // The query has no scopes and is never started, so the note on unknown attributes has to be
    // there from its construction.
    MetadataQuery query(*search, {});
    EXPECT_TRUE(query.notes().join(u' ').contains(u"kMDItemAuthors"));
    // The backslashes make the quotes and stars count as plain characters when the text is put
    // into a query.
    EXPECT_EQ(SavedSearch::escape(QStringLiteral("say \"hi\" *now*")), QStringLiteral("say \\\"hi\\\" \\*now\\*"));
}

TEST(SavedSearchFile, ScopesComeFromTheCriteriaElseTheRawQueryDictElseTheComputer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.savedSearch"));
    // Four kinds of scope: a named one, a relative path, an absolute path with a detour, and one
    // under the home folder.
    ASSERT_TRUE(searchfixture::writeSavedSearch(file, QStringLiteral("true"),
                                                {QStringLiteral("kMDQueryScopeHome"), QStringLiteral("relative/x"), dir.path() + QStringLiteral("/a/../b"), QStringLiteral("~/Documents")}));
    std::optional<platform::SavedSearchDefinition> d = SavedSearch::read(file);
    ASSERT_TRUE(d);
    // The named scope stays a name, the detour is resolved although neither folder exists, and the
    // tilde is expanded. The relative path is left out and becomes the one problem, without
    // spoiling the others.
    EXPECT_EQ(d->scopes, (QStringList{QStringLiteral("kMDQueryScopeHome"), dir.path() + QStringLiteral("/b"), QDir::homePath() + QStringLiteral("/Documents")}));
    ASSERT_EQ(d->scopeProblems.size(), 1);
    EXPECT_TRUE(d->scopeProblems.first().contains(u"relative/x"));

    // Writes the scope under the SearchScopes key instead of the helper's default place.
    ASSERT_TRUE(searchfixture::writeSavedSearch(file, QStringLiteral("true"), {dir.path()}, QStringLiteral("SearchScopes")));
    d = SavedSearch::read(file);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->scopes, QStringList{dir.path()});

    ASSERT_TRUE(searchfixture::writeSavedSearch(file, QStringLiteral("true"), {}));
    d = SavedSearch::read(file);
    ASSERT_TRUE(d);
    // Without any scope in the file the search falls back to the whole computer, which expands to
    // a list that begins with the home folder.
    EXPECT_EQ(d->scopes, QStringList{QStringLiteral("kMDQueryScopeComputer")});
    EXPECT_EQ(SavedSearch::expandScope(QStringLiteral("kMDQueryScopeComputer")).value_or(QStringList()).value(0), QDir::homePath());

    // A property list cut short, bytes that are none at all, and a well-formed one whose top level
    // is an array instead of a dictionary.
    for (const QByteArray &bad : {QByteArray("<plist><dict><key>RawQuery</key>"), QByteArray("\xff\xfe garbage"),
                                  QByteArray("<plist><array/></plist>")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        QString error;
        EXPECT_FALSE(SavedSearch::read(file, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // A folder is turned away with a reason of its own, not as a broken file.
    EXPECT_FALSE(SavedSearch::read(dir.path(), &error));
    EXPECT_TRUE(error.contains(u"not a file"));
}

TEST(MetadataQuery, SortsByTheKeyAndLeavesHiddenItemsOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(searchfixture::fill(dir.path()));
    const QString root = dir.path() + u'/';
    // The capital Q stands between a and r, so the order by name ignores case; by character code
    // it would come first.
    EXPECT_EQ(gather(QStringLiteral("kMDItemFSName == \"*.txt\"c"), {dir.path()}).paths,
              (QStringList{root + QStringLiteral("a*b.txt"), root + QStringLiteral("axxb.txt"),
                           root + QStringLiteral("Quarterly Report.txt"), root + QString::fromUtf8("résumé.TXT")}));
    EXPECT_EQ(gather(QStringLiteral("kMDItemFSName == \"*.txt\"c"), {dir.path()}, false, SavedSearch::SortKey::ModificationDate).paths.first(),
              root + QString::fromUtf8("résumé.TXT")) << "the oldest first";
}

TEST(MetadataQuery, FollowsCreationRenamingRetaggingAndDeletionLive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(searchfixture::fill(dir.path()));
    QueryRun run = gather(QStringLiteral("kMDItemFSName == \"*.md\" || kMDItemUserTags == \"Blue\""), {dir.path()}, true);
    ASSERT_EQ(run.paths, QStringList{dir.path() + QStringLiteral("/notes/Groceries.md")});
    EXPECT_EQ(run.query->watchCount(), 3) << "the scope, notes and Folder Two; not the hidden folder";
    // Reads the results before each wait, so a change that arrived earlier is seen too. In-between
    // states are passed over, the signal only shortens the wait, and a missed one costs at most
    // 100 ms. Without a match in about 3 seconds the test is marked as failed, with both lists.
    const auto waitFor = [&](const QStringList &expected) {
        QElapsedTimer clock;
        clock.start();
        QStringList paths;
        QSignalSpy updated(run.query.get(), &MetadataQuery::didUpdate);
        while (clock.elapsed() < 3000) {
            paths.clear();
            for (const platform::SavedSearchResult &r : *run.query->results())
                paths.append(r.path);
            if (paths == expected)
                return clock.elapsed();
            updated.wait(100);
        }
        ADD_FAILURE() << "still " << qPrintable(paths.join(u", ")) << ", not " << qPrintable(expected.join(u", "));
        return clock.elapsed();
    };
    const QString d = dir.path();
    // The folder deep is new, so the query has to take in folders made after its start.
    ASSERT_TRUE(searchfixture::write(d, QStringLiteral("Folder Two/deep/new.md"), "x"));
    // Sorted by file name, not by path: Groceries.md comes before new.md although its folder sorts
    // later.
    waitFor({d + QStringLiteral("/notes/Groceries.md"), d + QStringLiteral("/Folder Two/deep/new.md")});
    ASSERT_TRUE(QFile::rename(d + QStringLiteral("/notes/Groceries.md"), d + QStringLiteral("/notes/Groceries.txt")));
    waitFor({d + QStringLiteral("/Folder Two/deep/new.md")});
    const std::optional<QByteArray> blue = platform::writePropertyList(QVariantList{QStringLiteral("Blue\n4")}, platform::PlistFormat::Binary);
    // Only an attribute changes here, and the name does not end in .md, so the picture can enter
    // the results only through its tag.
    ASSERT_TRUE(platform::setXattr(d + QStringLiteral("/photo.png"), QStringLiteral("com.apple.metadata:_kMDItemUserTags"), *blue));
    waitFor({d + QStringLiteral("/Folder Two/deep/new.md"), d + QStringLiteral("/photo.png")});
    ASSERT_TRUE(QDir(d + QStringLiteral("/Folder Two")).removeRecursively());
    waitFor({d + QStringLiteral("/photo.png")});
    run.query->stop();
    // Stopping only asks the query to end; isRunning may stay true for a while, so the test waits
    // for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !run.query->isRunning(); }, 2000));
}

TEST(MetadataQuery, ALiveTodaySearchDropsYesterdaysFilesAtMidnight)
{
    // A time zone whose midnight is two seconds away (POSIX zones take seconds), so the day turns
    // while the search runs.
    const QByteArray savedZone = qgetenv("TZ");
    const qint64 secondsOfDay = QDateTime::currentSecsSinceEpoch() % 86400;
    // The seconds by which the zone must be ahead of UTC for the local time to be 23:59:58. At
    // 10:00:00 UTC that is 86398 - 36000 = 50398, or 13:59:58. Adding a day before the remainder
    // keeps the value from going negative in the last second of the UTC day.
    const qint64 east = (86400 - 2 - secondsOfDay + 86400) % 86400;
    // In POSIX zone strings a minus means east of Greenwich, so the example above gives
    // SKP-13:59:58.
    qputenv("TZ", QStringLiteral("SKP-%1:%2:%3").arg(east / 3600).arg(east / 60 % 60, 2, 10, QLatin1Char('0')).arg(east % 60, 2, 10, QLatin1Char('0')).toLatin1());
    ::tzset();
    QTemporaryDir dir;
    ASSERT_TRUE(searchfixture::write(dir.path(), QStringLiteral("late.txt"), "x"));
    QueryRun run = gather(QStringLiteral("kMDItemFSContentChangeDate >= $time.today"), {dir.path()}, true);
    // Both outcomes are stored and checked only after the time zone is back, so a failure cannot
    // leave the made-up zone to later tests.
    const bool before = run.paths == QStringList{dir.path() + QStringLiteral("/late.txt")};
    const bool dropped = QTest::qWaitFor([&] { return run.query->results()->isEmpty(); }, 8000);
    run.query->stop();
    // A null value means that the variable was not set before, so it is removed again rather than
    // set to an empty text.
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    ::tzset();
    EXPECT_TRUE(before) << qPrintable(run.paths.join(u", "));
    EXPECT_TRUE(dropped) << "the file written before midnight still counts as today's";
}

TEST(MetadataQuery, ScopesThatAreNoFoldersAreRefusedWithAReasonAndNeverRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString loop = dir.filePath(QStringLiteral("loop"));
    // The link points to itself, so following it never ends at a real item.
    ASSERT_TRUE(QFile::link(loop, loop));
    ASSERT_TRUE(searchfixture::write(dir.path(), QStringLiteral("file.txt"), "x"));
    struct Case {
        QString scope;
        const char *says;
    } const cases[] = {
        {fifo, "is a FIFO, not a folder"},
        {QStringLiteral("/dev/null"), "is a device, not a folder"},
        {QStringLiteral("/proc"), "is a system folder (proc)"},
        {QStringLiteral("/proc/self"), "is a system folder (proc)"},
        {QStringLiteral("/sys"), "is a system folder"},
        {loop, "leads round in a loop"},
        {dir.filePath(QStringLiteral("missing")), "does not exist"},
        {dir.filePath(QStringLiteral("file.txt")), "is a file, not a folder"},
    };
    QElapsedTimer clock;
    clock.start();
    for (const Case &c : cases) {
        // A content query: the one that would read whatever it met.
        QueryRun run = gather(QStringLiteral("kMDItemTextContent == \"*x*\""), {c.scope}, true);
        // A refused scope does not keep the query from starting and finishing; it gives no
        // results, and the reason is in the notes.
        EXPECT_TRUE(run.paths.isEmpty()) << qPrintable(c.scope);
        EXPECT_TRUE(run.query->notes().join(u' ').contains(QString::fromUtf8(c.says)))
            << qPrintable(c.scope) << ": " << qPrintable(run.query->notes().join(u' '));
    }
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here, so a query
    // that opened it would run into this limit.
    EXPECT_LT(clock.elapsed(), 5000);
    // A FIFO inside a scope is listed (a content query on it is false) but never opened.
    QueryRun inside = gather(QStringLiteral("kMDItemTextContent == \"*\" || kMDItemFSName == \"pipe\""), {dir.path()});
    // The FIFO is found by its name alone, while the text file matches through its content.
    EXPECT_EQ(inside.paths.join(u'|'), (QStringList{dir.filePath(QStringLiteral("file.txt")), fifo}).join(u'|'));
}

TEST(MetadataQuery, AScopeThatCannotBeReadIsOneAccessDeniedResult)
{
    QTemporaryDir dir;
    ASSERT_TRUE(searchfixture::fill(dir.path()));
    const QString locked = dir.filePath(QStringLiteral("notes"));
    // Replaces the check for the whole process, and only the notes folder is turned away. Changing
    // the folder's mode instead would have no effect when the tests run as root.
    platform::setMetadataQueryAccessCheckForTesting([locked](const QString &path) { return path != locked; });
    QueryRun run = gather(QStringLiteral("kMDItemFSName == \"*\""), {locked, dir.filePath(QStringLiteral("Folder Two"))});
    // Put back as soon as gathering is over, so that later queries use the normal check again.
    platform::setMetadataQueryAccessCheckForTesting({});
    // The locked scope shows up as a single entry with an empty path, so code that reads results
    // must be ready for one that names no file.
    ASSERT_EQ(run.query->results()->size(), 1);
    EXPECT_TRUE(run.query->results()->first().path.isEmpty());
    EXPECT_TRUE(run.query->notes().join(u' ').contains(u"permission denied"));
}

TEST(MetadataQuery, StoppingNeverWaitsAndAQuitStopsEveryQuery)
{
    QTemporaryDir dir;
    // Spreads 200 files over 20 folders, ten in each, so the queries have folders to walk and
    // contents to read.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(searchfixture::write(dir.path(), QStringLiteral("f%1/g/file%2.txt").arg(i % 20).arg(i), "text"));
    // Each file holds the word text, so nothing matches and the search cannot end early on a hit.
    const std::optional<SavedSearch> search = SavedSearch::parse(QStringLiteral("kMDItemTextContent == \"*zzz*\""));
    ASSERT_TRUE(search);
    auto a = std::make_unique<MetadataQuery>(*search, QStringList{dir.path(), QStringLiteral("/proc")}, SavedSearch::SortKey::Name);
    auto b = std::make_unique<MetadataQuery>(*search, QStringList{dir.path()}, SavedSearch::SortKey::Name);
    ASSERT_TRUE(a->start(true));
    ASSERT_TRUE(b->start(true));
    QElapsedTimer clock;
    clock.start();
    // Called on the class and not on a or b, so it has to reach both queries by itself. It must
    // return quickly even if they are still gathering.
    MetadataQuery::stopAll();
    EXPECT_LT(clock.elapsed(), 1000);
    // The queries may wind down after stopAll has returned, so their end is waited for separately,
    // with events running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !a->isRunning() && !b->isRunning(); }, 2000));
    clock.restart();
    a.reset();
    b.reset();
    // Destroying queries that have already stopped must not bring a wait of its own.
    EXPECT_LT(clock.elapsed(), 100);
}
