// SPDX-License-Identifier: GPL-3.0-or-later
// build/bin/saved-search over a fixture folder: queries of the kinds saved searches hold, checked
// against the files they must find; unreadable input; and --live.

#include "platform/storage/metadataitem.h"
#include "searchfixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the saved-search program as a child process and checks its exit code, output lines and
// error text. The program is looked up relative to the test binary, in a bin folder beside its
// directory, so it has to be built before these tests run. For each test, SetUp() fills a
// temporary folder. The query table then goes through found(), which stores a query in a file,
// calls runTool() and shortens the printed paths. The tests for bad input and live output write
// their own files, because found() expects exit code 0 and a run that ends before its output is
// read.
QString tool()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/saved-search");
}

struct Output {
    // Stays -1 when the run did not finish, which matches neither the 0 nor the 2 that the tests
    // expect.
    int status = -1;
    QStringList lines;
    QString errors;
};

// Starts the tool without a shell, so spaces and stars in arguments arrive unchanged, and blocks
// until it ends. A tool that cannot start or overruns `timeoutMs` gives the default Output: status
// -1, no lines and no error text.
Output runTool(const QStringList &arguments, int timeoutMs = 20000)
{
    QProcess process;
    process.start(tool(), arguments);
    Output out;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed child to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return out;
    }
    out.status = process.exitCode();
    // Skipping empty parts drops the piece after the last newline, so a tool that prints nothing
    // gives an empty list and not one empty line.
    out.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    out.errors = QString::fromUtf8(process.readAllStandardError());
    return out;
}

class SavedSearchTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so a missing tool is reported
        // once with its path and not as a row of wrong results.
        ASSERT_TRUE(QFileInfo(tool()).isExecutable()) << qPrintable(tool());
        ASSERT_TRUE(searchfixture::fill(root()));
    }
    // The searched folder is one level below the temporary folder. The saved-search files the
    // tests write next to it are therefore outside the scope and cannot turn up as results.
    [[nodiscard]] QString root() const { return m_dir.path() + QStringLiteral("/files"); }
    /// The tool's results for `query` over the fixture, relative to it, in the order printed.
    QStringList found(const QString &query, Output *output = nullptr)
    {
        // Each call overwrites the same file, so only the latest query is on disk.
        const QString file = m_dir.path() + QStringLiteral("/q.savedSearch");
        EXPECT_TRUE(searchfixture::writeSavedSearch(file, query, {root()}));
        const Output out = runTool({file});
        EXPECT_EQ(out.status, 0) << qPrintable(query) << ": " << qPrintable(out.errors);
        if (output)
            *output = out;
        QStringList relative;
        // Cuts the root and its slash, so "<root>/notes/Groceries.md" becomes
        // "notes/Groceries.md". A path outside the root is kept whole and then fails the
        // comparison visibly.
        for (const QString &line : out.lines)
            relative.append(line.startsWith(root() + u'/') ? line.mid(root().size() + 1) : line);
        return relative;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SavedSearchTool, AnswersRealWorldQueriesOverTheFixture)
{
    struct Case {
        const char *query;
        QStringList expected; // in the tool's order: by display name
    };
    // The upper-case ending and the accents make this name a test of the query flags: "*.txt"
    // finds it only with c, and "resume*" needs d as well.
    const QString resume = QString::fromUtf8("résumé.TXT");
    const Case cases[] = {
        // Names, with wildcards, case, accents, words and escapes.
        {"kMDItemFSName == \"*.txt\"c", {"a*b.txt", "axxb.txt", "Quarterly Report.txt", resume}},
        {"kMDItemDisplayName == \"resume*\"cd", {resume}},
        {"(kMDItemDisplayName == \"report*\"cdw)", {"Quarterly Report.txt"}},
        {"(kMDItemDisplayName == \"plan*\"cdw)", {"MyProjectPlan.odp"}},
        {"kMDItemFSName ==[c] \"PHOTO.PNG\"", {"photo.png"}},
        {"kMDItemFSName == \"a\\*b.txt\"", {"a*b.txt"}},
        // Dates relative to today.
        {"InRange(kMDItemFSContentChangeDate, $time.today(-7), $time.today(+1)) && kMDItemContentTypeTree == \"public.text\"",
         {"a*b.txt", "axxb.txt", "Quarterly Report.txt", resume}},
        {"kMDItemFSContentChangeDate < $time.now(-2592000)", {"photo.png", "Shopping.rtf"}},
        {"kMDItemContentModificationDate > $time.today(-1) && _kMDItemGroupId != 9", {"Letter.pdf", "Quarterly Report.txt"}},
        // Tags and comments from the extended attributes.
        {"kMDItemUserTags == \"red\"c", {"notes/Groceries.md"}},
        {"kMDItemUserTags == \"*\"", {"notes/Groceries.md"}},
        {"kMDItemFinderComment == \"*friday*\"c", {"Letter.pdf"}},
        // Kinds: groups, type trees, the kind text.
        {"_kMDItemGroupId == 13", {"photo.png"}},
        {"_kMDItemGroupId == 9", {"Folder Two", "notes"}},
        {"_kMDItemGroupId == 12", {"MyProjectPlan.odp"}},
        {"_kMDItemGroupId == 11", {"Letter.pdf"}},
        {"kMDItemContentTypeTree == \"public.archive\"", {"archive.zip"}},
        {"kMDItemContentType == \"public.png\"", {"photo.png"}},
        {"kMDItemKind == \"*presentation*\"c", {"MyProjectPlan.odp"}},
        // Text content, and the any-attribute search.
        {"kMDItemTextContent == \"*milk*\"cd", {"notes/Groceries.md"}},
        {"kMDItemTextContent == \"bread*\"cdw", {"Shopping.rtf"}},
        {"(** == \"budget*\"cdw)", {"Quarterly Report.txt"}},
        {"(* == \"groceries*\"cdw)", {"notes/Groceries.md"}},
        {"kMDItemFSSize > 30 && kMDItemFSName == \"*.txt\"c", {"Quarterly Report.txt"}},
        // Unknown attributes count as false.
        {"kMDItemAuthors == \"x\" || kMDItemFSName == \"photo.png\"", {"photo.png"}},
        {"!(kMDItemAuthors == \"x\") && kMDItemFSName == \"*.zip\"", {"archive.zip"}},
    };
    // Joining both lists makes the order count and shows a mismatch as one readable line. A failed
    // row does not stop the rows after it.
    for (const Case &c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.query)).join(u" | "), c.expected.join(u" | ")) << c.query;

    // Text search in PDF files depends on what this build can read, so the row is left out of the
    // table and runs only where it can succeed. The fixture's PDF draws "Invoice 42".
    if (platform::MetadataItem::canReadPdfText()) {
        EXPECT_EQ(found(QStringLiteral("kMDItemTextContent == \"invoice*\"cdw")), QStringList{QStringLiteral("Letter.pdf")});
    }
    // An unknown attribute is no failure: found() still expects exit code 0. The attribute's name
    // has to appear in the error text, which is why the whole Output is fetched.
    Output out;
    (void)found(QStringLiteral("kMDItemAuthors == \"x\""), &out);
    EXPECT_TRUE(out.errors.contains(u"kMDItemAuthors")) << qPrintable(out.errors);
}

TEST_F(SavedSearchTool, UnreadableInputExitsTwoWithTheReason)
{
    const QString broken = m_dir.path() + QStringLiteral("/broken.savedSearch");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The tags are never closed, so the file exists and opens but cannot be parsed.
    f.write("<plist><dict>");
    f.close();
    const QString badQuery = m_dir.path() + QStringLiteral("/bad.savedSearch");
    // The property list itself is valid and only the query is broken. The query has 21 characters
    // and lacks its closing parenthesis, so the error is expected at character 22, one past the
    // end.
    ASSERT_TRUE(searchfixture::writeSavedSearch(badQuery, QStringLiteral("(kMDItemFSName == \"x\""), {root()}));
    struct Case {
        QStringList arguments;
        const char *says;
    } const cases[] = {
        {{m_dir.path() + QStringLiteral("/missing.savedSearch")}, "does not exist"},
        {{root()}, "is not a file"},
        {{broken}, "is no saved search"},
        {{badQuery}, "at character 22"},
        {{}, "no saved-search file given"},
    };
    for (const Case &c : cases) {
        const Output out = runTool(c.arguments);
        EXPECT_EQ(out.status, 2) << qPrintable(c.arguments.join(u' '));
        EXPECT_TRUE(out.errors.contains(QString::fromUtf8(c.says))) << qPrintable(out.errors);
        // Errors belong on the error stream alone; a script that reads the results must not take a
        // message for a path.
        EXPECT_TRUE(out.lines.isEmpty());
    }
}

TEST_F(SavedSearchTool, LivePrintsResultsAsTheyComeAndGo)
{
    const QString file = m_dir.path() + QStringLiteral("/live.savedSearch");
    ASSERT_TRUE(searchfixture::writeSavedSearch(file, QStringLiteral("kMDItemFSName == \"*.md\""), {root()}));
    QProcess process;
    process.start(tool(), {file, QStringLiteral("--live"), QStringLiteral("4")});
    ASSERT_TRUE(process.waitForStarted());
    // The first result has to be printed before the folder changes, or the change could become
    // part of the initial results and no "+ " or "- " line would follow. Waiting this way keeps
    // the event loop running, which QProcess needs to take in output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.canReadLine(); }, 5000));
    // The file is added before the other is removed, and the expected lines have the same order.
    ASSERT_TRUE(searchfixture::write(root(), QStringLiteral("Folder Two/new.md"), "x"));
    ASSERT_TRUE(QFile::remove(root() + QStringLiteral("/notes/Groceries.md")));
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    // canReadLine() took nothing out of the buffer, so this read returns the initial result
    // together with the later changes.
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{root() + QStringLiteral("/notes/Groceries.md"), QStringLiteral("+ ") + root() + QStringLiteral("/Folder Two/new.md"),
                                  QStringLiteral("- ") + root() + QStringLiteral("/notes/Groceries.md")}));
}
