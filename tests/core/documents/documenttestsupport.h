// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window controller that records what a document asks of it, with an optional text view, and a
// folder of note files for each test.

#include "core/documents/ktdocument.h"
#include "tests/fakes/testservices.h"
#include "tests/support/test_env.h"
#include "themes/thememanager.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Swaps the window controllers of documents for recording fakes and gives each test a temporary
// folder of real files to work on. SetUp registers a factory that picks the fake by file type;
// open() reads a file into a KTDocument and then has it make its controller, which a test reaches
// through textController(). The fakes append the calls they override to a list of strings, and the
// text fake also holds the view state that a test sets and the document asks for when saving.
class FakeTextController : public KTTextViewWindowControllerBase
{
public:
    using KTTextViewWindowControllerBase::KTTextViewWindowControllerBase;

    bool hasView = false;
    bool inWindow = false;
    platform::AttributedString viewText;
    QStringList calls;
    // Holds the last range asked for and stays unset until there is one, so a test can tell no
    // indicator from an empty range.
    std::optional<platform::TextRange> indicator;

    [[nodiscard]] bool hasTextView() const override { return hasView; }
    [[nodiscard]] bool isTextViewInWindow() const override { return inWindow; }
    [[nodiscard]] platform::AttributedString textViewText() const override { return viewText; }
    void setTextViewText(const platform::AttributedString &text) override
    {
        calls << QStringLiteral("setTextViewText");
        viewText = text;
    }
    void setBackgroundColor(const std::optional<platform::Color> &) override { calls << QStringLiteral("setBackgroundColor"); }
    void showFindIndicatorForRange(platform::TextRange range) override { indicator = range; }
    // The flag goes into the record after the colon, so a call with true reads
    // "expandWithoutMakingKeyWindow:1". The text view exists from here until close(), while
    // inWindow keeps whatever the test set.
    void expandWithoutMakingKeyWindow(bool withoutKey) override
    {
        calls << QStringLiteral("expandWithoutMakingKeyWindow:%1").arg(withoutKey);
        hasView = true;
    }
    void collapse() override { calls << QStringLiteral("collapse"); }
    void collapeWithRefreshing() override { calls << QStringLiteral("collapeWithRefreshing"); }
    void updateHeaderWindow() override { calls << QStringLiteral("updateHeaderWindow"); }
    void close() override
    {
        calls << QStringLiteral("close");
        // Taking the windows down drops the text view.
        hasView = false;
    }
};

class FakeFolderController : public KTFolderWindowControllerBase
{
public:
    using KTFolderWindowControllerBase::KTFolderWindowControllerBase;
    QStringList calls;
    void updateCollectionView() override { calls << QStringLiteral("updateCollectionView"); }
    void updateCollectionViewClearingIconCache() override { calls << QStringLiteral("updateCollectionViewClearingIconCache"); }
    void updateHeaderWindow() override { calls << QStringLiteral("updateHeaderWindow"); }
    void close() override { calls << QStringLiteral("close"); }
};

class DocumentTest : public ::testing::Test
{
protected:
    // First, so the services outlive what the test made from them.
    skptest::TestServices m_services;
    void SetUp() override
    {
        m_services.installThemes();
        // A fatal failure here leaves SetUp before the factory is registered, and gtest then skips
        // the test body but still runs TearDown.
        ASSERT_TRUE(m_dir.isValid());
        // Every document gets the fake of its kind.
        KTDocument::setWindowControllerFactory([](KTDocument &document) -> std::unique_ptr<KTWindowController> {
            if (document.fileType() == FolderDocumentType)
                return std::make_unique<FakeFolderController>(&document);
            return std::make_unique<FakeTextController>(&document);
        });
    }
    // The factory is static state of KTDocument, so without this reset it would carry over into
    // the next test in the process.
    void TearDown() override
    {
        KTDocument::setWindowControllerFactory({});
    }

    [[nodiscard]] QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    [[nodiscard]] QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }
    /// Copies a fixture of tests/fixtures/documents into the test folder.
    QString copyFixture(const QString &fixture, const QString &name)
    {
        const QString target = path(name);
        // QFile::copy refuses to overwrite, so `name` must not exist in the folder yet. A failure
        // is reported but the path is returned all the same.
        EXPECT_TRUE(QFile::copy(skptest::fixturePath(QStringLiteral("documents/") + fixture), target));
        return target;
    }
    /// Opens `name` with its type from the extension and makes its (fake) controller.
    std::unique_ptr<KTDocument> open(const QString &name, platform::DocumentError *error = nullptr)
    {
        // suffix() is what follows the last dot, so "Cut.rtfd" is looked up as "rtfd".
        const QString type = KTDocument::typeForExtension(QFileInfo(name).suffix());
        std::unique_ptr<KTDocument> document = KTDocument::open(url(name), type, error);
        if (document)
            document->makeWindowControllers();
        return document;
    }
    // Gives null when the document has no controller or has the folder fake, so use it on note
    // documents only.
    static FakeTextController *textController(const KTDocument &document)
    {
        return dynamic_cast<FakeTextController *>(document.windowController());
    }

    QTemporaryDir m_dir{skptest::homePath() + QStringLiteral("/notes-XXXXXX")};
};
