// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/documentcontroller.h"

#include "tests/support/test_env.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using platform::Document;
using platform::DocumentError;

namespace {

// Drives the document controller with a small text document kept in memory. An open asks
// `typeForContentsOfURL` for a type, then `makeDocumentWithContentsOfURL` for a document, whose
// `readFromURL` ends in `readFromFileWrapper`, where the text is taken. The controller lists the
// result, calls `displayDocument` if asked to, and reports through the callback. A file that is
// already open skips the reading and comes back as the same object. The tests look at the list,
// the callback's arguments and the display counter, and need no windows.
class TextDocument : public Document
{
public:
    QByteArray text;

    bool readFromFileWrapper(const platform::FileWrapper &wrapper, const QString &, DocumentError *error) override
    {
        // A folder called "folder.txt" passes the suffix check in `typeForContentsOfURL`, so this
        // check is what keeps it from being taken for text.
        if (!wrapper.isRegularFile()) {
            // The caller may pass no place for the error, and the failure is then told by the
            // return value alone.
            if (error)
                *error = {platform::NSCocoaErrorDomain, 259, QStringLiteral("not a file")};
            return false;
        }
        text = wrapper.regularFileContents();
        return true;
    }
    std::optional<platform::FileWrapper> fileWrapperOfType(const QString &, DocumentError *) override
    {
        return platform::FileWrapper::regularFile(text);
    }
};

class TextController : public platform::DocumentController
{
public:
    // Number of `displayDocument` calls, which stand in for showing a window.
    int displayed = 0;

    QString typeForContentsOfURL(const QUrl &url, DocumentError *) const override
    {
        // An empty type means the file cannot be opened. No error is filled in here, yet the test
        // of failed opens expects one for "a.doc", so the controller has to supply it.
        return url.toLocalFile().endsWith(QLatin1String(".txt")) ? QStringLiteral("Text") : QString();
    }
    std::unique_ptr<Document> makeDocumentWithContentsOfURL(const QUrl &url, const QString &type,
                                                            DocumentError *error) override
    {
        auto document = std::make_unique<TextDocument>();
        // On failure the half-made document is destroyed on return, and `error` carries whatever
        // the read reported.
        if (!document->readFromURL(url, type, error))
            return nullptr;
        return document;
    }
    void displayDocument(Document &) override { ++displayed; }
};

} // namespace

TEST(DocumentController, OpensOnceAndBringsAnOpenDocumentForward)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    skptest::writeFile(path, "hello");
    TextController controller;
    // Constructing a controller is enough to make it the shared one.
    EXPECT_EQ(platform::DocumentController::sharedDocumentController(), &controller);

    Document *first = nullptr;
    // The callback writes to locals that are checked right after the call, so it has to run before
    // the call returns.
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                             [&](Document *d, bool alreadyOpen, const std::optional<DocumentError> &e) {
                                                 first = d;
                                                 EXPECT_FALSE(alreadyOpen);
                                                 EXPECT_FALSE(e);
                                             });
    ASSERT_NE(first, nullptr);
    // The cast holds because `makeDocumentWithContentsOfURL` above creates only TextDocument
    // objects.
    EXPECT_EQ(static_cast<TextDocument *>(first)->text, "hello");

    bool again = false;
    Document *second = nullptr;
    // The same file under an unclean path is the same document.
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(dir.path() + QStringLiteral("//./a.txt")), true,
                                             [&](Document *d, bool alreadyOpen, const auto &) {
                                                 second = d;
                                                 again = alreadyOpen;
                                             });
    EXPECT_EQ(second, first);
    EXPECT_TRUE(again);
    EXPECT_EQ(controller.documents().size(), 1);
    // Bringing an open document forward counts as a second display, although the list still holds
    // one document.
    EXPECT_EQ(controller.displayed, 2);
}

TEST(DocumentController, FailedOpensListNothing)
{
    QTemporaryDir dir;
    skptest::writeFile(dir.path() + QStringLiteral("/a.doc"), "x");
    QDir().mkpath(dir.path() + QStringLiteral("/folder.txt"));
    TextController controller;
    // Three different causes: a suffix without a type, a file that is not there, and a folder with
    // an accepted suffix. In each case the callback still runs once the open fails, with no
    // document but with an error.
    for (const QString &name : {QStringLiteral("a.doc"), QStringLiteral("missing.txt"), QStringLiteral("folder.txt")}) {
        std::optional<DocumentError> error;
        bool called = false;
        controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(dir.path() + u'/' + name), true,
                                                 [&](Document *d, bool, const std::optional<DocumentError> &e) {
                                                     called = true;
                                                     EXPECT_EQ(d, nullptr);
                                                     error = e;
                                                 });
        EXPECT_TRUE(called) << qPrintable(name);
        EXPECT_TRUE(error) << qPrintable(name);
    }
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_EQ(controller.displayed, 0);
}

TEST(DocumentController, ClosedDocumentLeavesTheListAndIsDeletedLater)
{
    QTemporaryDir dir;
    skptest::writeFile(dir.path() + QStringLiteral("/a.txt"), "x");
    skptest::writeFile(dir.path() + QStringLiteral("/b.txt"), "y");
    TextController controller;
    // With false, the document is opened and listed but not displayed. The callback is optional.
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(dir.path() + QStringLiteral("/a.txt")), false);
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(dir.path() + QStringLiteral("/b.txt")), false);
    ASSERT_EQ(controller.documents().size(), 2);
    EXPECT_EQ(controller.displayed, 0);

    // A QPointer turns null when its object is deleted, so the test can watch the deletion without
    // owning the document.
    QPointer<Document> first = controller.documents().first();
    first->close();
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_TRUE(first); // still inside the close that removed it
    // Runs the event loop, which carries out the deferred deletion.
    QTRY_VERIFY(!first);
    EXPECT_EQ(controller.documentForURL(QUrl::fromLocalFile(dir.path() + QStringLiteral("/a.txt"))), nullptr);
}

TEST(DocumentController, OpeningAListOpensEachFileOnce)
{
    QTemporaryDir dir;
    for (const char *name : {"a.txt", "b.txt"})
        skptest::writeFile(dir.path() + u'/' + QLatin1String(name), name);
    TextController controller;
    const QUrl a = QUrl::fromLocalFile(dir.path() + QStringLiteral("/a.txt"));
    const QUrl b = QUrl::fromLocalFile(dir.path() + QStringLiteral("/b.txt"));
    const QUrl missing = QUrl::fromLocalFile(dir.path() + QStringLiteral("/missing.txt"));
    // Opened ahead of the list, so that the list begins with a file that is already open.
    controller.openDocumentWithContentsOfURL(a, false);

    QList<std::pair<Document *, bool>> results;
    controller.openDocumentsWithContentsOfURLs({a, b, missing, b}, true, [&](Document *d, bool alreadyOpen, const auto &) {
        results.append({d, alreadyOpen});
    });
    // One result for each URL, in the order given. The missing file yields a null document and
    // does not stop the rest, and the second `b` finds the document that the first one opened, so
    // its flag turns from false to true.
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0], std::make_pair(controller.documentForURL(a), true));
    EXPECT_EQ(results[1], std::make_pair(controller.documentForURL(b), false));
    EXPECT_EQ(results[2], std::make_pair(static_cast<Document *>(nullptr), false));
    EXPECT_EQ(results[3], std::make_pair(controller.documentForURL(b), true));
    EXPECT_EQ(controller.documents().size(), 2);
}
