// SPDX-License-Identifier: GPL-3.0-or-later
// The note's context menu, its Open With submenu, the rename delegate and the Find Notes panel.
#include "editor/ktnotecontextmenu.h"
#include "editor/ktsearchwindow.h"
#include "editor/kttextviewwindowcontroller.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "platform/base/clock.h"
#include "platform/base/workspace.h"
#include "platform/text/rtfwriter.h"
#include "tests/fakes/testservices.h"
#include "tests/support/test_env.h"
#include "themes/theme.h"
#include "themes/thememanager.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using platform::AttributedString;

namespace {

// Runs the note menu, its Open With list, the renamer and the search panel against real RTF files
// in a temporary folder. A test calls note() to write and open a file, which also gives the
// document its window controller through the factory set in SetUp. It then builds a menu from that
// controller and a set of hooks, and triggers actions by object name. The shared document
// controller, the factory and the search and launcher callbacks belong to the process, so TearDown
// clears them before the next test.
class NoteMenuTest : public ::testing::Test
{
protected:
    // First, so the services outlive what the test made from them.
    skptest::TestServices m_services;
    void SetUp() override
    {
        m_services.installThemes();
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(notes());
        QDir().mkpath(path(QStringLiteral("Notes Archive")));
        // The factory has to yield this controller type, because controller() casts a document's
        // window controller to it. It must be in place before note() calls
        // makeWindowControllers().
        KTDocument::setWindowControllerFactory([](KTDocument &document) -> std::unique_ptr<KTWindowController> {
            return std::make_unique<KTTextViewWindowController>(&document);
        });
        m_controller = std::make_unique<KTDocumentController>();
        m_controller->setDocumentsFolderPath(notes());
        // The shared pointer is a plain one and takes no ownership; m_controller keeps the object
        // alive for the length of the test.
        platform::DocumentController::setSharedDocumentController(m_controller.get());
    }
    void TearDown() override
    {
        // The shared pointer goes first, so that nothing can reach the controller through it while
        // or after m_controller destroys it.
        platform::DocumentController::setSharedDocumentController(nullptr);
        m_controller.reset();
        KTDocument::setWindowControllerFactory({});
        // The callbacks a test installs capture its local variables by reference. Clearing them
        // here also covers a test that an ASSERT ended early.
        KTSearchWindow::setNotesProvider({});
        KTSearchWindow::setOpenNoteHandler({});
        platform::DesktopEntry::setLauncherForTesting({});
    }
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    QString notes() const { return path(QStringLiteral("Notes")); }
    // The name is relative to the temporary folder, so "Notes/A.rtf" lies in the notes folder and
    // "A.rtf" beside it. The caller owns the result, which is null when the file does not open;
    // window controllers are made just for a document that did.
    std::unique_ptr<KTDocument> note(const QString &name, const QString &text = QStringLiteral("hello"))
    {
        skptest::writeFile(path(name), platform::writeRtf(AttributedString(text)));
        auto document = KTDocument::open(QUrl::fromLocalFile(path(name)), RTFDocumentType);
        if (document)
            document->makeWindowControllers();
        return document;
    }
    // Valid for documents whose window controller came from the fixture's factory, since the
    // result of the cast is dereferenced at once.
    static KTTextViewWindowController &controller(const KTDocument &document)
    {
        return *dynamic_cast<KTTextViewWindowController *>(document.windowController());
    }
    /// The named items of a menu, separators as "-", theme collections left out.
    static QStringList items(const QMenu &menu)
    {
        QStringList out;
        // An action's own object name wins; an action without one is looked up through the menu it
        // opens. One with neither name is skipped, which is how the theme collections drop out of
        // the list.
        for (QAction *a : menu.actions()) {
            if (a->isSeparator())
                out << QStringLiteral("-");
            else if (!a->objectName().isEmpty())
                out << a->objectName();
            else if (a->menu() && !a->menu()->menuAction()->objectName().isEmpty())
                out << a->menu()->menuAction()->objectName();
        }
        return out;
    }

    // QTemporaryDir replaces the X's with a unique suffix and deletes the folder with its contents
    // when the fixture is destroyed, which is after TearDown.
    QTemporaryDir m_dir{skptest::homePath() + QStringLiteral("/menu-XXXXXX")};
    std::unique_ptr<KTDocumentController> m_controller;
};

// Three things vary between the rows. The folder decides between "Move to Trash" and "Close", the
// theme identifier decides whether "Rename Title" appears, and the expanded flag switches "Expand"
// to "Collapse".
TEST_F(NoteMenuTest, ItemsFollowTheNotesState)
{
    struct Case {
        const char *file;
        const char *theme;
        bool expanded;
        QStringList head; // the items before the colour picker
    };
    const QList<Case> cases{
        {"Notes/A.rtf", "TAB1", false,
         {"Move to Trash", "-", "Reveal in Finder", "Rename Title", "Expand", "Open With", "Print...", "-", "Label"}},
        {"Notes/A.rtf", "Cat", true, {"Move to Trash", "-", "Reveal in Finder", "Collapse", "Open With", "Print...", "-", "Label"}},
        // A sibling folder whose name begins with the notes folder's is outside it.
        {"Notes Archive/A.rtf", "Cat", false, {"Close", "-", "Reveal in Finder", "Expand", "Open With", "Print...", "-", "Label"}},
        {"A.rtf", "TAB2", true,
         {"Close", "-", "Reveal in Finder", "Rename Title", "Collapse", "Open With", "Print...", "-", "Label"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto document = note(QString::fromUtf8(c.file));
        ASSERT_NE(document, nullptr);
        // Theme and expanded state are set before the menu is built, because the item list is
        // expected to reflect the note at that moment.
        document->model()->theme()->setIdentifier(QString::fromUtf8(c.theme));
        document->model()->setExpanded(c.expanded);
        std::unique_ptr<QMenu> menu(KTNoteContextMenu::contextualMenu(controller(*document), {}));
        EXPECT_EQ(menu->title(), QStringLiteral("Contextual Menu"));
        const QStringList all = items(*menu);
        // Just the start of the list is compared, as long as the row's own list: nine entries for
        // the first row, eight for the second. mid() returns fewer items when the menu is shorter,
        // so a missing item shows up as a mismatch.
        EXPECT_EQ(all.mid(0, c.head.size()), c.head);
        EXPECT_EQ(all.last(), QStringLiteral("Customize Themes..."));
    }
}

// The menu depends on the kind of the shared controller, not just on there being one. Plain
// derives straight from the platform class, so the file items and "Customize Themes..." have to be
// absent.
TEST_F(NoteMenuTest, WithoutTheNoteDocumentControllerOnlyTheColourIsOffered)
{
    auto document = note(QStringLiteral("Notes/A.rtf"));
    // Some other document controller.
    class Plain : public platform::DocumentController
    {
        QString typeForContentsOfURL(const QUrl &, platform::DocumentError *) const override { return {}; }
        std::unique_ptr<platform::Document> makeDocumentWithContentsOfURL(const QUrl &, const QString &,
                                                                          platform::DocumentError *) override
        {
            return nullptr;
        }
    } plain;
    // The note is opened earlier, while the fixture's controller is still the shared one; the
    // switch affects the menu built next.
    platform::DocumentController::setSharedDocumentController(&plain);
    std::unique_ptr<QMenu> menu(KTNoteContextMenu::contextualMenu(controller(*document), {}));
    // The whole list is compared, so a stray separator or another named item would fail here.
    // Unnamed actions would not be noticed, since items() leaves them out.
    EXPECT_EQ(items(*menu), QStringList{QStringLiteral("Label")});
}

TEST_F(NoteMenuTest, ActionsReachTheirHooks)
{
    auto document = note(QStringLiteral("Notes/A.rtf"));
    // Declared before the hooks and the menu because the lambdas hold a reference to it and can
    // run for as long as the menu exists.
    QStringList called;
    KTNoteMenuHooks hooks;
    hooks.reveal = [&] { called << QStringLiteral("reveal"); };
    hooks.expand = [&] { called << QStringLiteral("expand"); };
    hooks.print = [&] { called << QStringLiteral("print"); };
    hooks.customizeThemes = [&] { called << QStringLiteral("themes"); };
    std::unique_ptr<QMenu> menu(KTNoteContextMenu::contextualMenu(controller(*document), hooks));
    // Actions are looked up by object name rather than by visible text. The order of this loop is
    // the order expected in the recorded calls.
    for (const char *name : {"Reveal in Finder", "Expand", "Print...", "Customize Themes..."})
        menu->findChild<QAction *>(QString::fromUtf8(name))->trigger();
    EXPECT_EQ(called, (QStringList{"reveal", "expand", "print", "themes"}));

    // Without a hook, Reveal shows the file in the file manager.
    QStringList shown;
    platform::Workspace::setRevealCallForTesting([&shown](const QStringList &urls) {
        shown = urls;
        return true;
    });
    std::unique_ptr<QMenu> plain(KTNoteContextMenu::contextualMenu(controller(*document), {}));
    plain->findChild<QAction *>(QStringLiteral("Reveal in Finder"))->trigger();
    // TearDown does not reset this callback, and it refers to a local list. It is therefore
    // cleared before the ASSERT that follows, which could leave the test early.
    platform::Workspace::setRevealCallForTesting({});
    ASSERT_EQ(shown.size(), 1);
    // The leading part of the path holds the random folder name, so just the tail can be compared.
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral("Notes/A.rtf")));
}

TEST_F(NoteMenuTest, OpenWithListsTheDefaultThenTheOthersAndOpensWithAnArgumentVector)
{
    const QString root = path(QStringLiteral("xdg"));
    // Creating the subfolder also creates the root above it, which must exist before the symbolic
    // link can be placed in it.
    QDir().mkpath(root + QStringLiteral("/apps"));
    // With the data folders redirected, the system's MIME database would no longer be found; the
    // link keeps it reachable, so that the file can still be recognised as text/rtf.
    QFile::link(QStringLiteral("/usr/share/mime"), root + QStringLiteral("/mime"));
    const QByteArray saved[] = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CONFIG_HOME")};
    qputenv("XDG_DATA_HOME", root.toUtf8());
    // Points at a folder that is not created, so applications installed on the machine cannot
    // appear in the lists compared below.
    qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/none")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.toUtf8());
    // The program name is the id up to its first dot: "viewer.desktop" gives "Exec=viewer --open
    // %u". arg() replaces the numbered markers %1 and %2 and leaves %u for the launcher to expand.
    const auto app = [&](const char *id, const char *name) {
        skptest::writeFile(root + QStringLiteral("/applications/") + QString::fromUtf8(id),
                           QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 --open %u\nMimeType=text/rtf;\n")
                               .arg(QString::fromUtf8(name), QString::fromUtf8(id).section(u'.', 0, 0))
                               .toUtf8());
    };
    app("writer.desktop", "Writer");
    skptest::writeFile(root + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/rtf=writer.desktop\n");
    // The apostrophe, space, dollar sign and parentheses would all mean something to a shell. The
    // name thus shows whether the path reaches the program as a single untouched argument.
    auto document = note(QStringLiteral("Notes/It's $(x).rtf"));
    const QString file = document->fileURL().toLocalFile();

    QMenu alone;
    KTNoteContextMenu::fillOpenWith(alone, file, {});
    // With one application there is nothing to set apart from the default, so no separator is
    // expected.
    ASSERT_EQ(alone.actions().size(), 1);
    EXPECT_EQ(alone.actions().at(0)->text(), QStringLiteral("Writer (Default)"));

    // Both entries are written after the first fill, so the second fill has to see the folder as
    // it is now. The entry with an empty name must not be listed.
    app("viewer.desktop", "Viewer");
    app("nameless.desktop", "");
    QMenu both;
    KTNoteContextMenu::fillOpenWith(both, file, {});
    QStringList titles;
    for (QAction *a : both.actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(titles, (QStringList{"Writer (Default)", "-", "Viewer"}));

    QStringList started;
    // Replaces the real launch, so no process starts, and returns true to report success. The
    // program and its arguments are joined into one list for the comparison.
    platform::DesktopEntry::setLauncherForTesting([&](const QString &program, const QStringList &args) {
        started = QStringList{program} + args;
        return true;
    });
    // Index 2 is "Viewer": the default stands at 0 and the separator at 1.
    both.actions().at(2)->trigger();
    EXPECT_EQ(started, (QStringList{"viewer", "--open", QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)}));

    // The order must match that of the saved values above. A null saved value means the variable
    // was unset, so it is removed again instead of being set to an empty string.
    const char *names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME"};
    for (int i = 0; i < 3; ++i)
        saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
}

TEST_F(NoteMenuTest, RenameRetitlesOnlyAfterTheMove)
{
    struct Case {
        QString typed;
        bool renamed;
        QString title;
        int errors;
    };
    // Common Linux file systems limit a file name to 255 bytes, so 300 letters make the move
    // itself fail. The last row types the base name the file already has.
    const QList<Case> cases{
        {QStringLiteral("Groceries"), true, QStringLiteral("Groceries"), 0},
        {QString(300, u'x'), false, QStringLiteral("Before"), 1}, // the move fails: told, title kept
        {QStringLiteral("A"), false, QStringLiteral("Before"), 0},  // the same name: nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.left(10).toStdString());
        // Frees the name the first row moves to, so that its move cannot run into an existing
        // file.
        QFile::remove(path(QStringLiteral("Notes/Groceries.rtf")));
        auto document = note(QStringLiteral("Notes/A.rtf"));
        document->model()->theme()->setTitle(QStringLiteral("Before"));
        int errors = 0;
        KTNoteMenuHooks hooks;
        hooks.showError = [&errors](const QString &, const QString &) { ++errors; };
        KTNoteRenamer renamer(document.get(), hooks);
        // Starts out empty, which equals neither true nor false. The comparison below therefore
        // also fails if the callback has not run by the time renameTo() returns.
        std::optional<bool> finished;
        renamer.finished = [&finished](bool renamed) { finished = renamed; };
        renamer.renameTo(c.typed);
        EXPECT_EQ(finished, c.renamed);
        EXPECT_EQ(document->model()->theme()->title(), c.title);
        EXPECT_EQ(errors, c.errors);
        document->deleteDocument();
    }
}

TEST_F(NoteMenuTest, FindNotesSearchesEveryChangeAndOpensTheMatchPicked)
{
    auto a = note(QStringLiteral("Notes/Shopping.rtf"), QStringLiteral("buy Café beans"));
    auto b = note(QStringLiteral("Notes/Work.rtf"), QStringLiteral("meeting at ten"));
    // The provider hands out plain pointers, so both notes have to outlive the searches the panel
    // makes.
    KTSearchWindow::setNotesProvider([&] { return QList<KTDocument *>{a.get(), b.get()}; });
    QList<KTDocument *> opened;
    KTSearchWindow::setOpenNoteHandler([&opened](KTDocument &d) { opened << &d; });
    platform::VirtualClock clock;
    // Set before the first panel opens, so the fade runs on a time the test moves by hand.
    platform::Clock::setCurrent(&clock);
    // An ending panel closes once its fade is over, and is gone on the next turn of the loop.
    const auto closesAfterTheFade = [&clock](const QPointer<KTSearchWindow> &ending) {
        // kCloseMs is in milliseconds and the clock counts seconds. The first step stops 10 ms
        // before the end of the fade, when the panel must still be visible; the next 20 ms carry
        // it 10 ms past the end.
        clock.advance(KTSearchWindow::kCloseMs / 1000.0 - 0.01);
        if (!ending || !ending->isVisible())
            return false;
        clock.advance(0.02);
        // Delivers pending deferred deletions without running the event loop. The QPointer turns
        // null once the panel has really been destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ending.isNull();
    };

    QPointer<KTSearchWindow> panel = KTSearchWindow::openSearchWindow(true, QRect(0, 0, 300, 30));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Find Notes"));
    QTest::keyClicks(panel->searchBox(), QStringLiteral("cafe"));
    EXPECT_EQ(panel->stringValue(), QStringLiteral("cafe"));
    // Typing "cafe" has to find "Café", so the search ignores both case and accents.
    EXPECT_EQ(panel->matches(), QList<KTDocument *>{a.get()});
    // The line names the note and shows the match where it stands.
    const QListWidgetItem *line = panel->matchList()->item(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->data(KTSearchWindow::NameRole).toString(), QStringLiteral("Shopping"));
    EXPECT_EQ(line->data(KTSearchWindow::ExcerptRole).toString(), QStringLiteral("buy Café beans"));
    // "buy " takes up positions 0 to 3, so the match starts at 4.
    EXPECT_EQ(line->data(KTSearchWindow::MatchStartRole).toInt(), 4);
    EXPECT_EQ(line->data(KTSearchWindow::MatchLengthRole).toInt(), 4);
    QTest::keyClick(panel->searchBox(), Qt::Key_Return);
    EXPECT_EQ(opened, QList<KTDocument *>{a.get()});

    // Escape with text clears it (searching for nothing); Escape in the empty field ends the panel.
    QTest::keyClick(panel->searchBox(), Qt::Key_Escape);
    EXPECT_EQ(panel->stringValue(), QString());
    EXPECT_TRUE(panel->matches().isEmpty());
    EXPECT_FALSE(panel->isEnding());
    QTest::keyClick(panel->searchBox(), Qt::Key_Escape);
    EXPECT_TRUE(panel->isEnding());
    EXPECT_TRUE(closesAfterTheFade(panel));

    // A menu that opens ends a panel too.
    panel = KTSearchWindow::openSearchWindow(false, QRect(10, 10, 200, 30));
    EXPECT_EQ(panel->geometry().height(), 38);
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    // popup() returns at once, where exec() would wait for the menu to close and hold up the
    // checks that follow.
    menu.popup(QPoint(0, 0));
    EXPECT_TRUE(panel->isEnding());
    menu.hide();
    EXPECT_TRUE(closesAfterTheFade(panel));
    // The clock is a local object, so it must stop being the current one before the test returns.
    platform::Clock::setCurrent(nullptr);
}

TEST(FindNotesExcerpt, ShowsTheMatchOnItsLineWithTheWordsAroundIt)
{
    const QString longBefore = QStringLiteral("one two three four five six seven eight ");
    // In the row with 200 letters the text after the match is cut to 80 characters, a space and 79
    // letters, followed by an ellipsis. The paragraph separator U+2029 ends a line just as a
    // newline does.
    const struct {
        QString text;
        QString match;
        QString excerpt; // the match in [brackets]
    } cases[] = {
        {QStringLiteral("buy bread"), QStringLiteral("bread"), QStringLiteral("buy [bread]")},
        // Earlier lines stay out; the match's own line is shown from its start.
        {QStringLiteral("Test done\n\u2B1C Buy bread"), QStringLiteral("bread"), QStringLiteral("\u2B1C Buy [bread]")},
        {QStringLiteral("first\u2029second bread"), QStringLiteral("bread"), QStringLiteral("second [bread]")},
        // A long line: a few words before, from the start of a word, marked as cut.
        {longBefore + QStringLiteral("bread and butter"), QStringLiteral("bread"),
         QStringLiteral("\u2026five six seven eight [bread] and butter")},
        // What follows ends with the line.
        {QStringLiteral("bread\nnext line"), QStringLiteral("bread"), QStringLiteral("[bread]")},
        {QStringLiteral("bread ") + QString(200, u'x'), QStringLiteral("bread"),
         QStringLiteral("[bread] ") + QString(79, u'x') + QStringLiteral("\u2026")},
        // Tabs and pictures read as spaces.
        {QStringLiteral("a\tb\uFFFCbread"), QStringLiteral("bread"), QStringLiteral("a b [bread]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const qsizetype at = c.text.indexOf(c.match);
        const KTSearchWindow::Excerpt line = KTSearchWindow::excerpt(c.text, at, c.match.size());
        QString shown = line.text;
        // The closing bracket goes in first, because inserting the opening one would shift the end
        // of the match by one. For "buy bread" the match starts at 4 with length 5, so "]" goes in
        // at 9 and then "[" at 4.
        shown.insert(line.matchStart + line.matchLength, u']');
        shown.insert(line.matchStart, u'[');
        EXPECT_EQ(shown.toStdString(), c.excerpt.toStdString());
    }
}

} // namespace

TEST_F(NoteMenuTest, CloseOfANoteFromElsewhereWaitsForThePoofThenTakesTheWindowsDownAndKeepsTheFile)
{
    auto document = note(QStringLiteral("Notes Archive/A.rtf"));
    QStringList steps;
    std::function<void()> ended;
    KTNoteMenuHooks hooks;
    // Keeps the completion callback instead of running it, so the test decides when the animation
    // ends and can look at the note in between.
    hooks.poof = [&](std::function<void()> whenOver) {
        steps << QStringLiteral("poof");
        ended = std::move(whenOver);
    };
    hooks.takeDownWindows = [&] { steps << QStringLiteral("windows"); };
    std::unique_ptr<QMenu> menu(KTNoteContextMenu::contextualMenu(controller(*document), hooks));
    menu->findChild<QAction *>(QStringLiteral("Close"))->trigger();
    EXPECT_EQ(steps, QStringList{QStringLiteral("poof")});
    EXPECT_FALSE(document->isClosed()) << "the note stays until the animation is over";
    // Calling an empty std::function throws, so the test stops here if the hook was never given a
    // callback.
    ASSERT_TRUE(ended);
    ended();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("poof"), QStringLiteral("windows")}));
    EXPECT_TRUE(document->isClosed());
    // "Close" removes the note from the screen only; the file in the other folder has to stay on
    // disk.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Notes Archive/A.rtf"))));
}
