// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/controller/ktedgedocumentcontroller.h"

#include "appsupport/applicationfolders.h"
#include "appsupport/xattr.h"
#include "platform/data/userdefaults.h"
#include "platform/storage/cloudcontainer.h"
#include "platform/text/rtfd.h"
#include "platform/text/rtfreader.h"
#include "tests/core/controller/recordingwindowcontroller.h"
#include "tests/core/recordingprompts.h"
#include "tests/support/test_env.h"
#include "platform/base/notificationcenter.h"
#include "themes/thememanager.h"
#include "themes/titletheme.h"
#include "tests/fakes/testservices.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs KTEdgeDocumentController with a fixed time and with window controllers that only log what
// they are told. start() wires the controller to hooks that read the fixture's members, so a test
// sets a member or a user default and then clicks an edge. The click makes a note or a folder
// item, which is checked in three places: the file read back from disk, the document's model, and
// the call log reached through recorder(). Themes come from the shared manager, while the
// documents hold copies of their own, so the theme tests look at both.
skptest::RecordingWindowController *recorder(KTDocument *document)
{
    return skptest::RecordingWindowController::of(document);
}

class EdgeControllerTest : public testing::Test
{
protected:
    // First, so the services outlive what the test made from them.
    skptest::TestServices m_services;
    // The recording factory has to be in place before start(), since documents get their window
    // controllers from it.
    void SetUp() override
    {
        m_services.installThemes();
        skptest::RecordingWindowController::install();
    }
    void TearDown() override
    {
        // Destroyed while the prompts, cloud container and factory it uses still exist. The
        // factory is cleared afterwards so that later tests do not inherit it.
        m_controller.reset();
        KTDocument::setWindowControllerFactory({});
    }

    // Builds and initialises a new controller. Defaults that are read during initialisation must
    // be set before this call.
    KTEdgeDocumentController &start()
    {
        KTDocumentControllerOptions options;
        options.eventStreamLatency = 0.1;
        // Plain pointers to fixture members; TearDown() drops the controller before they go.
        options.cloudContainer = &m_cloud;
        options.prompts = &m_prompts;
        m_prompts.onShow = [this](const KTAlert &alert) { m_alerts << alert.message; };
        KTEdgeCreationHooks hooks;
        // This hook and the next read the member at each call, so a later change to it needs no
        // restart.
        hooks.now = [this] { return m_now; };
        hooks.defaultTextAttributes = [this] { return m_textAttributes; };
        // Seven colours: white at index 0, then six more at 1 to 6. The background test depends on
        // this length for its limits.
        hooks.backgroundColors = [] {
            QList<platform::Color> colors;
            colors << platform::Color::calibratedRGB(1, 1, 1);
            for (int i = 0; i < 6; ++i)
                colors << platform::Color::calibratedRGB(0.1 * i, 0.5, 0.5);
            return colors;
        };
        hooks.showNotice = [this](const QString &, const QString &key) { m_notices << key; };
        hooks.activate = [this] { ++m_activations; };
        m_controller = std::make_unique<KTEdgeDocumentController>(std::move(options), std::move(hooks));
        m_controller->init();
        return *m_controller;
    }

    // A missing document gives an empty name, so a failed creation shows up as a mismatch and not
    // as a crash.
    [[nodiscard]] static QString fileName(const KTDocument *document)
    {
        return document ? QFileInfo(document->fileURL().toLocalFile()).fileName() : QString();
    }
    // Reads the file on disk and not the model, so it shows what was really saved. An unreadable
    // file fails the test but returns an empty document, which lets the remaining checks run. The
    // document itself must not be null.
    [[nodiscard]] static platform::RichTextDocument readNote(const KTDocument *document)
    {
        const std::optional<platform::RichTextDocument> read =
            platform::readRichTextFile(document->fileURL().toLocalFile());
        EXPECT_TRUE(read);
        return read.value_or(platform::RichTextDocument{});
    }

    // Standing still, it makes file names predictable and makes two clicks in a test fall in the
    // same minute.
    QDateTime m_now{QDate(2024, 12, 30), QTime(23, 59)};
    platform::TextAttributes m_textAttributes;
    platform::CloudContainer m_cloud;
    QStringList m_alerts;
    QStringList m_notices;
    int m_activations = 0;
    RecordingPrompts m_prompts;
    std::unique_ptr<KTEdgeDocumentController> m_controller;
};

} // namespace

TEST_F(EdgeControllerTest, FileNamesUseTheCalendarYearAndStayUnique)
{
    const QDateTime cases[][2] = {
        {QDateTime(QDate(2024, 12, 30), QTime(23, 59)), {}}, // week-based year 2025
        {QDateTime(QDate(2021, 1, 2), QTime(7, 5)), {}},     // week-based year 2020
    };
    // The week-based year would give 2025 for this date and 2020 for the next one.
    EXPECT_EQ(KTEdgeDocumentController::nowString(cases[0][0]), QStringLiteral("20241230-2359"));
    EXPECT_EQ(KTEdgeDocumentController::nowString(cases[1][0]), QStringLiteral("20210102-0705"));

    KTEdgeDocumentController &controller = start();
    const Theme *theme = ThemeManager::sharedManager().defaultCharacterTheme();
    KTDocument *first = controller.edgeClickedOn(KTAnchorBottom, {}, theme);
    // Same minute as the first click, so the name is taken and the number 2 is added.
    KTDocument *second = controller.edgeClickedOn(KTAnchorBottom, {}, theme);
    EXPECT_EQ(fileName(first), QStringLiteral("20241230-2359.rtf"));
    EXPECT_EQ(fileName(second), QStringLiteral("20241230-2359-2.rtf"));
    // Counted before newDocument() is called, so this speaks for the edge clicks alone.
    EXPECT_EQ(m_activations, 2);

    // This path names the file without the time, but taken names are numbered in the same way.
    EXPECT_EQ(fileName(controller.newDocument()), QStringLiteral("Untitled.rtf"));
    EXPECT_EQ(fileName(controller.newDocument()), QStringLiteral("Untitled-2.rtf"));
    EXPECT_TRUE(m_alerts.isEmpty());
}

TEST_F(EdgeControllerTest, ClickedNoteCarriesItsStateAndUnfoldsWithoutBeingReverted)
{
    KTEdgeDocumentController &controller = start();
    QCursor::setPos(QPoint(400, 300));
    KTDocument *note = controller.edgeClickedOn(KTAnchorLeft, {}, ThemeManager::sharedManager().defaultCharacterTheme());
    ASSERT_TRUE(note);
    // value(0) gives an empty string when nothing was logged, where indexing would go out of
    // range. Unfolding has to be the very first call.
    EXPECT_EQ(recorder(note)->calls.value(0), QStringLiteral("expand"));

    const platform::RichTextDocument read = readNote(note);
    // The note's state travels as JSON in the comment attribute of the file. A missing comment
    // parses to an empty object and fails the next check.
    const QJsonObject state = QJsonDocument::fromJson(read.attributes.comment.value_or(QString()).toUtf8()).object();
    EXPECT_FALSE(state.isEmpty());
    // The state must not leak into the text that the user sees.
    EXPECT_TRUE(read.text.string().isEmpty());
    EXPECT_EQ(note->model()->anchor(), KTAnchorLeft);
    // The date recorded is the file's, so the rescan leaves the new note alone.
    EXPECT_EQ(note->modificationDate(), platform::Document::modificationDateOfItem(note->fileURL()));
}

TEST_F(EdgeControllerTest, DroppedTextAndTheDefaultBackground)
{
    m_textAttributes.font = platform::Font{QStringLiteral("Courier"), 15};
    KTEdgeDocumentController &controller = start();
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The stored number is an index into the seven hook colours. 0 means no background although
    // the list has an entry there; 1 and 6 are the first and last that count; 7 and -1 lie outside
    // and are ignored.
    struct Case {
        qint64 stored;
        bool hasBackground;
    } cases[] = {{0, false}, {1, true}, {6, true}, {7, false}, {-1, false}};
    for (const Case &c : cases) {
        defaults.setInteger(c.stored, QStringLiteral("KTDefaultBackgroundColor"));
        // No theme is passed here, and a note must still be made.
        KTDocument *note = controller.edgeClickedOn(KTAnchorBottom, QStringLiteral("dropped"), nullptr);
        ASSERT_TRUE(note) << c.stored;
        const platform::RichTextDocument read = readNote(note);
        EXPECT_EQ(read.attributes.backgroundColor.has_value(), c.hasBackground) << c.stored;
        EXPECT_EQ(read.text.string(), QStringLiteral("dropped"));
        // Fatal, because front() on an empty list is undefined.
        ASSERT_FALSE(read.text.runs().empty());
        EXPECT_EQ(read.text.runs().front().attributes->font->name, QStringLiteral("Courier"));
    }
}

TEST_F(EdgeControllerTest, DroppedRichTextWithAPictureBecomesAPackageWithSafeNames)
{
    KTEdgeDocumentController &controller = start();
    platform::TextAttributes picture;
    // The picture's name tries to climb two folders up from wherever it is written.
    picture.attachment = std::make_shared<platform::TextAttachment>(
        platform::FileWrapper::regularFile(QByteArrayLiteral("GIF89a"), QStringLiteral("../../evil.gif")));
    platform::AttributedString text(QStringLiteral("see "));
    // An attachment is one placeholder character whose attributes carry the file.
    text.append(platform::AttributedString(QString(QChar(platform::AttachmentCharacter)), picture));

    KTDocument *note = controller.edgeClickedOn(KTAnchorBottom, text, nullptr);
    ASSERT_TRUE(note);
    const QString package = note->fileURL().toLocalFile();
    // Plain RTF has no room for the attached file, so the note becomes a folder holding the text
    // and the picture.
    EXPECT_TRUE(package.endsWith(QStringLiteral(".rtfd")));
    QStringList inside = QDir(package).entryList(QDir::Files);
    inside.sort();
    // TXT.rtf and the picture, which is kept under a name of its own inside the package.
    ASSERT_EQ(inside.size(), 2);
    EXPECT_FALSE(inside.join(u' ').contains(u'/'));
    EXPECT_TRUE(inside.contains(QStringLiteral("TXT.rtf")));
    // Where the name would have led: from inside the package, one step up is the notes' folder and
    // the second is its parent.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(package).dir().filePath(QStringLiteral("../evil.gif"))));
}

TEST_F(EdgeControllerTest, FolderItemsForTheLastPathAndWriteErrorsShown)
{
    KTEdgeDocumentController &controller = start();
    const QString a = QDir::home().filePath(QStringLiteral("a")), b = QDir::home().filePath(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    // Two paths are dropped but one item is made, for the last of them.
    KTDocument *item = controller.edgeClickedOn(KTAnchorTop, QStringList{a, b}, nullptr);
    ASSERT_TRUE(item);
    EXPECT_EQ(fileName(item), QStringLiteral("20241230-2359.ktskp"));
    EXPECT_EQ(item->model()->folderURL().toLocalFile(), b);
    EXPECT_EQ(m_notices, QStringList{QStringLiteral("SKPFirstCreationWarning")});

    // A folder-items folder that takes no file: the error is shown and no notice is offered.
    QFile::setPermissions(controller.skpFolderPath(), QFile::ReadOwner | QFile::ExeOwner);
    // Permission bits do not stop root, so a probe file shows whether the folder really refuses
    // writes.
    if (QFile file(QDir(controller.skpFolderPath()).filePath(QStringLiteral("probe"))); file.open(QIODevice::WriteOnly)) {
        file.remove(); // root writes anyway: point the folder at a plain file instead
        // Nothing can be created beneath a plain file, whoever the user is.
        controller.setSkpFolderPath(QDir::home().filePath(QStringLiteral("not-a-folder")));
        skptest::writeFile(controller.skpFolderPath(), "x");
    }
    // Taken before the failing click, to show that no half-made document stays in the list.
    const int opened = int(controller.ktDocuments().size());
    EXPECT_FALSE(controller.edgeClickedOn(KTAnchorTop, QStringList{a}, nullptr));
    EXPECT_EQ(m_alerts.size(), 1);
    // Still the one notice from the successful creation above.
    EXPECT_EQ(m_notices.size(), 1);
    EXPECT_EQ(controller.ktDocuments().size(), opened);
}

TEST_F(EdgeControllerTest, ExpandAllUnfoldsTheFoldedOrFoldsEverything)
{
    KTEdgeDocumentController &controller = start();
    EXPECT_NO_FATAL_FAILURE(controller.expandAll()); // no documents: nothing happens
    QList<KTDocument *> notes;
    for (int i = 0; i < 3; ++i)
        notes << controller.edgeClickedOn(KTAnchorBottom, {}, nullptr);
    // New notes start unfolded, so two are folded to get a mixed state.
    notes[0]->collapse();
    notes[1]->collapse();
    // The logs already hold calls from creating and folding; without clearing them the exact
    // comparisons below would fail.
    for (KTDocument *note : notes)
        recorder(note)->calls.clear();

    // While a note is folded, only the folded ones are unfolded; the open one gets no call at all.
    controller.expandAll();
    EXPECT_EQ(recorder(notes[0])->calls, QStringList{QStringLiteral("expand")});
    EXPECT_EQ(recorder(notes[1])->calls, QStringList{QStringLiteral("expand")});
    EXPECT_TRUE(recorder(notes[2])->calls.isEmpty());

    // All unfolded: every document folds, detached ones included.
    notes[2]->model()->setDetached(true);
    controller.expandAll();
    for (KTDocument *note : notes)
        EXPECT_EQ(recorder(note)->calls.last(), QStringLiteral("collapse"));

    // A folded detached record alone does not count as folded.
    for (KTDocument *note : notes)
        note->expand();
    // Changes the model alone, without a window call. If this note counted as folded, expandAll()
    // would unfold, and the last call of the first note would stay "expand".
    notes[2]->model()->setExpanded(false);
    controller.expandAll();
    EXPECT_EQ(recorder(notes[0])->calls.last(), QStringLiteral("collapse"));
}

TEST_F(EdgeControllerTest, AutoHideHidesOnlyFoldedTabsAfterFourSeconds)
{
    // Set before start(), because the timer is expected to be running straight after
    // initialisation.
    platform::UserDefaults::standard().setBool(true, QStringLiteral("KTAutoHide"));
    KTEdgeDocumentController &controller = start();
    EXPECT_TRUE(controller.isHideTimerActive());
    KTDocument *folded = controller.edgeClickedOn(KTAnchorBottom, {}, nullptr);
    KTDocument *open = controller.edgeClickedOn(KTAnchorBottom, {}, nullptr);
    folded->collapse();
    controller.unhideDocuments();
    EXPECT_EQ(recorder(open)->calls.last(), QStringLiteral("unhide"));
    // Called directly, so the test does not wait for the real delay.
    controller.hideDocuments(); // what the timer runs
    EXPECT_FALSE(controller.isHideTimerActive());
    EXPECT_EQ(recorder(folded)->calls.last(), QStringLiteral("hide"));
    // Searches the whole log, so an unfolded note must not have been hidden at any point.
    EXPECT_FALSE(recorder(open)->calls.contains(QStringLiteral("hide")));

    platform::UserDefaults::standard().setBool(false, QStringLiteral("KTAutoHide"));
    // With the setting off, showing the tabs must not start the timer again.
    controller.unhideDocuments();
    EXPECT_FALSE(controller.isHideTimerActive());
}

TEST_F(EdgeControllerTest, TabSizeRescalesPrototypesAndEveryCopy)
{
    KTEdgeDocumentController &controller = start();
    KTDocument *note = controller.edgeClickedOn(KTAnchorBottom, {}, ThemeManager::sharedManager().defaultCharacterTheme());
    ASSERT_TRUE(note && note->model()->theme());
    // The three pairs lie on 0.2 + 0.8 * size / 100; for example 50 gives 0.2 + 0.4 = 0.6.
    for (const auto &[size, scale] : {std::pair{0.0, 0.2}, {50.0, 0.6}, {100.0, 1.0}}) {
        controller.setHeaderSize(size);
        for (Theme *theme : ThemeManager::sharedManager().allThemes())
            EXPECT_DOUBLE_EQ(theme->scale(), scale) << size;
        // The note's theme is a copy, so rescaling the manager's themes alone would leave it at
        // the old size.
        EXPECT_DOUBLE_EQ(note->model()->theme()->scale(), scale) << size;
        EXPECT_EQ(recorder(note)->calls.last(), QStringLiteral("unhide"));
    }
}

TEST_F(EdgeControllerTest, MiniAndColourThemesTouchOnlyFolderItemsWithTitleTabs)
{
    KTEdgeDocumentController &controller = start();
    ThemeManager &themes = ThemeManager::sharedManager();
    const QString folder = QDir::home().filePath(QStringLiteral("f"));
    QDir().mkpath(folder);
    KTDocument *titled = controller.edgeClickedOn(KTAnchorBottom, QStringList{folder}, themes.themeForKey(QStringLiteral("ktskp")));
    KTDocument *character = controller.edgeClickedOn(KTAnchorBottom, QStringList{folder}, themes.defaultCharacterTheme());
    KTDocument *note = controller.edgeClickedOn(KTAnchorBottom, {}, themes.defaultCharacterTheme());
    ASSERT_TRUE(titled && character && note);
    // Fatal, since the casts to TitleTheme below are only valid for this kind.
    ASSERT_EQ(titled->model()->theme()->kind(), Theme::Kind::TitleTheme);
    // The title and scale are set to telling values, to show that switching the tab style carries
    // them over.
    titled->model()->theme()->setTitle(QStringLiteral("Projects"));
    titled->model()->theme()->setScale(0.7);
    const QString characterID = character->model()->theme()->identifier();

    // The second round asks for the style already in use: the theme stays as it was, but the tab
    // is still redrawn.
    for (int round = 0; round < 2; ++round) {
        controller.toggleMiniTheme(true);
        // Fetched again after each switch, since the document may hold a different theme object by
        // then.
        const auto *theme = static_cast<const TitleTheme *>(titled->model()->theme());
        EXPECT_EQ(theme->titleThemeType(), 1);
        EXPECT_EQ(theme->title(), QStringLiteral("Projects"));
        EXPECT_DOUBLE_EQ(theme->scale(), 0.7);
        EXPECT_EQ(recorder(titled)->calls.count(QStringLiteral("updateHeaderWindow")), round + 1);
    }
    controller.toggleMiniTheme(false);
    EXPECT_EQ(static_cast<const TitleTheme *>(titled->model()->theme())->titleThemeType(), 0);

    int posted = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter().addObserver(
        KTEdgeDocumentController::colorThemeDidChangeNotification, &context,
        [&](const platform::Notification &) { ++posted; });
    controller.toggleSKPColorTheme();
    EXPECT_EQ(posted, 1);
    // Two redraws from the loop, one from switching back and one from the colour change make four.
    EXPECT_EQ(recorder(titled)->calls.count(QStringLiteral("updateHeaderWindow")), 4);
    EXPECT_FALSE(recorder(character)->calls.contains(QStringLiteral("updateHeaderWindow")));
    EXPECT_FALSE(recorder(note)->calls.contains(QStringLiteral("updateHeaderWindow")));
    // The folder item with a character tab keeps its theme: being a folder item is not enough to
    // be changed.
    EXPECT_EQ(character->model()->theme()->identifier(), characterID);

    // The tag list changed: every tab, note or folder item, is drawn again.
    platform::NotificationCenter::defaultCenter().post(XattrDidChangeNotification);
    EXPECT_EQ(recorder(titled)->calls.count(QStringLiteral("updateHeaderWindow")), 5);
    // The first redraw for this tab, as the style and colour switches passed it by.
    EXPECT_EQ(recorder(character)->calls.count(QStringLiteral("updateHeaderWindow")), 1);
    EXPECT_EQ(recorder(note)->calls.count(QStringLiteral("updateHeaderWindow")), 1);
}
