// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/documents/document.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using platform::DocumentError;
using platform::FileWrapper;
using platform::SaveOperation;

// A document whose contents are its bytes; it can be told to have nothing to write.
class BytesDocument : public platform::Document
{
public:
    QByteArray bytes;
    // When set, fileWrapperOfType gives no wrapper, so a save fails before there is anything to
    // write.
    bool refuse = false;

    // The type and the error pointer are ignored, and reading always succeeds. A failed
    // readFromURL on this document therefore comes from the base class not getting a wrapper from
    // disk.
    bool readFromFileWrapper(const FileWrapper &wrapper, const QString &, DocumentError *) override
    {
        bytes = wrapper.regularFileContents();
        return true;
    }
    std::optional<FileWrapper> fileWrapperOfType(const QString &, DocumentError *) override
    {
        // The refusal leaves the DocumentError untouched, so the error that a save then reports
        // has to be supplied by saveToURL itself.
        if (refuse)
            return std::nullopt;
        return FileWrapper::regularFile(bytes);
    }
};

// Googletest builds a new fixture for each test, so each one starts with an empty folder, which is
// removed when the fixture is destroyed. Tests may reuse file names without meeting each other's
// files.
class DocumentBase : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    QTemporaryDir m_dir{skptest::homePath() + QStringLiteral("/docs-XXXXXX")};
};

TEST_F(DocumentBase, SaveWritesAdoptsTheURLAndRunsTheCompletionAfterwards)
{
    BytesDocument document;
    document.bytes = "contents";
    // The document is marked edited first, otherwise the later check that saving clears the mark
    // would pass without proving anything.
    document.updateChangeCount(true);
    const QUrl url = QUrl::fromLocalFile(path(QStringLiteral("a.txt")));
    bool called = false;
    document.saveToURL(url, QStringLiteral("T"), SaveOperation::Save, [&](const std::optional<DocumentError> &error) {
        called = true;
        EXPECT_FALSE(error.has_value());
        // Written by the time the completion runs.
        EXPECT_EQ(skptest::readFile(path(QStringLiteral("a.txt"))), QByteArray("contents"));
    });
    // No event loop runs between the call and this check, so the completion must have been called
    // before saveToURL returned. The lambda also relies on that, as it holds references to locals
    // of this test.
    EXPECT_TRUE(called);
    EXPECT_EQ(document.fileURL(), url);
    EXPECT_EQ(document.fileType(), QStringLiteral("T"));
    EXPECT_FALSE(document.isDocumentEdited());
    // The document's date has to match the file as it now stands on disk, not the moment at which
    // the save was asked for.
    EXPECT_EQ(document.fileModificationDate(), QFileInfo(path(QStringLiteral("a.txt"))).lastModified().toUTC());
    // The display name drops the suffix: a.txt is shown as a.
    EXPECT_EQ(document.displayName(), QStringLiteral("a"));

    // A copy elsewhere leaves the document where it was.
    document.saveToURL(QUrl::fromLocalFile(path(QStringLiteral("copy.txt"))), QStringLiteral("T"), SaveOperation::SaveTo);
    // SaveTo writes the bytes but does not adopt the target, unlike Save above, which changed the
    // URL.
    EXPECT_EQ(document.fileURL(), url);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("copy.txt"))));
}

TEST_F(DocumentBase, SaveNeverWritesIntoTheOldFile)
{
    BytesDocument document;
    document.bytes = "old";
    const QUrl url = QUrl::fromLocalFile(path(QStringLiteral("n.txt")));
    document.saveToURL(url, QStringLiteral("T"), SaveOperation::Save);
    // A second name for the old file: a write in place would show through it.
    ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("n.txt"))).constData(),
                     QFile::encodeName(path(QStringLiteral("old-link"))).constData()),
              0);
    document.bytes = "new";
    // The URL is the same as before, so this save has to replace an existing file. Putting a new
    // file under the name leaves the old one, with its old bytes, reachable through old-link.
    document.saveToURL(url, QStringLiteral("T"), SaveOperation::Save);
    EXPECT_EQ(skptest::readFile(path(QStringLiteral("n.txt"))), QByteArray("new"));
    EXPECT_EQ(skptest::readFile(path(QStringLiteral("old-link"))), QByteArray("old"));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("n.txt"), QStringLiteral("old-link")}));
}

TEST_F(DocumentBase, FailedSaveReportsAnErrorAndKeepsTheOldFile)
{
    BytesDocument document;
    document.bytes = "old";
    const QUrl url = QUrl::fromLocalFile(path(QStringLiteral("b.txt")));
    document.saveToURL(url, QStringLiteral("T"), SaveOperation::Save);
    // The edited mark is set again after the good save, so that each failure below can be seen to
    // leave it in place.
    document.updateChangeCount(true);

    // Three ways to fail: the document gives no wrapper for a good target, the target's folder
    // does not exist, and the URL is not a local file. All must end in the same error domain and
    // code.
    const struct {
        QUrl target;
        bool refuse;
    } cases[] = {
        {url, true},
        {QUrl::fromLocalFile(path(QStringLiteral("no/such/folder/b.txt"))), false},
        {QUrl(QStringLiteral("https://example.com/b.txt")), false},
    };
    for (const auto &c : cases) {
        // Set on every round, because the first case turns refusal on. If it stayed on, the other
        // two would fail for that reason and never test their targets.
        document.refuse = c.refuse;
        document.bytes = "new";
        std::optional<DocumentError> error;
        document.saveToURL(c.target, QStringLiteral("T"), SaveOperation::Save,
                           [&](const std::optional<DocumentError> &e) { error = e; });
        // An assertion rather than an expectation, since the lines below dereference the optional.
        ASSERT_TRUE(error.has_value()) << c.target.toString().toStdString();
        EXPECT_EQ(error->domain, platform::NSCocoaErrorDomain);
        EXPECT_EQ(error->code, 512);
        // The last two cases ask for another place, yet a failed Save must not adopt it: the
        // document still belongs to b.txt and still counts as edited.
        EXPECT_EQ(document.fileURL(), url);
        EXPECT_TRUE(document.isDocumentEdited());
        EXPECT_EQ(skptest::readFile(path(QStringLiteral("b.txt"))), QByteArray("old"));
    }
}

TEST_F(DocumentBase, ReadAndCloseOnce)
{
    skptest::writeFile(path(QStringLiteral("c.txt")), "on disk");
    BytesDocument document;
    EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(path(QStringLiteral("missing.txt"))), QStringLiteral("T")));
    // A failed read must not leave the document pointing at a file it never loaded. The same
    // object is then used for a read that succeeds.
    EXPECT_TRUE(document.fileURL().isEmpty());
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(path(QStringLiteral("c.txt"))), QStringLiteral("T")));
    EXPECT_EQ(document.bytes, QByteArray("on disk"));
    EXPECT_TRUE(document.fileModificationDate().isValid());

    // The spy has to be connected before the first close, as it counts only signals sent after it
    // is made.
    QSignalSpy closed(&document, &platform::Document::closed);
    document.close();
    // Closing again is allowed and does nothing more: the signal count stays at 1.
    document.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(document.isClosed());
}

} // namespace
