// SPDX-License-Identifier: GPL-3.0-or-later
// The preference panes wired to the program: the recorders' codec and grabs, the edge choosers.

#include "app/appdelegate.h"
#include "app/preferencepanewiring.h"
#include "app/shortcutmonitor.h"
#include "app/desktopprompts.h"
#include "core/access/ktaliassolver.h"
#include "core/ui/filesandfoldersdialog.h"
#include "core/ui/ktaliassolverwindowcontroller.h"
#include "folderpopup/views/skpcollectionview.h"
#include "edgewindows/edgeclick/ktedgeclicksettingviewcontroller.h"
#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "platform/input/globalshortcuts.h"
#include "platform/input/shortcut.h"
#include "settings/settings.h"
#include "preferences/edgeeditor.h"
#include "preferences/preferencecontroller.h"
#include "tests/app/appfixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTableView>
#include <QTest>

namespace {

using platform::Shortcut;
// The stored form of the modifiers that Qt reports as Ctrl+Alt: the recording test presses a key
// with those two and expects this mask back.
constexpr quint32 kCmdAlt = platform::kCommandKeyFlag | platform::kOptionKeyFlag;

// Joins a preference controller, the document controller of the base class and an application
// delegate as the program does, with a recording shortcut backend in place of real grabs. Tests
// act through the services the panes use and look at the effect on the grabs, windows and signals.
class PreferenceWiringTest : public skptest::AppTest
{
protected:
    void SetUp() override
    {
        // The base class creates m_documents, which the delegate and the wiring below need.
        AppTest::SetUp();
        m_bundle = std::make_unique<platform::Bundle>(skptest::fixturePath(QStringLiteral("preferences/empty")));
        m_preferences = std::make_unique<PreferenceController>(platform::UserDefaults::standard(), *m_bundle);
        AppDelegateOptions options;
        auto keys = platform::GlobalShortcuts::createRecording();
        // The delegate takes ownership of the backend, so a plain pointer is kept to inspect it.
        // It is valid only until TearDown() resets the delegate.
        m_keys = keys.get();
        options.globalShortcuts = std::move(keys);
        m_delegate = std::make_unique<AppDelegate>(*m_documents, std::move(options));
        connectPreferencePanes(*m_preferences, *m_documents, *m_delegate);
    }
    void TearDown() override
    {
        // The delegate goes first and the documents last, in the base class, because the delegate
        // was built on a reference to them.
        m_delegate.reset();
        m_preferences.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<platform::Bundle> m_bundle;
    std::unique_ptr<PreferenceController> m_preferences;
    std::unique_ptr<AppDelegate> m_delegate;
    platform::GlobalShortcuts *m_keys = nullptr;
};

} // namespace

TEST_F(PreferenceWiringTest, RecordingLetsGoOfTheGrabsAndGrabsTheNewShortcutAfterwards)
{
    Settings &settings = m_preferences->settings();
    ShortcutServices &keys = m_preferences->paneServices().shortcuts;
    // Storing the value is enough: the grab follows from the changed setting, with no further
    // call.
    settings.setValue(QStringLiteral("KTShortcut-1"), Shortcut{17, kCmdAlt}.toStored());
    EXPECT_EQ(m_keys->grabs(), (QList<Shortcut>{{17, kCmdAlt}}));

    keys.suspendGrabs();
    EXPECT_TRUE(m_keys->grabs().isEmpty()) << "a combination the program holds is recorded, not run";
    // The event carries Ctrl+Alt+N. The encoded result must be key code 45 with the Command and
    // Option flags, which is the form the settings store.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("n"));
    const std::optional<QVariantMap> stored = keys.encode(press);
    ASSERT_TRUE(stored);
    EXPECT_EQ(Shortcut::fromStored(*stored), (Shortcut{45, kCmdAlt}));
    settings.setValue(QStringLiteral("KTShortcut-4"), *stored);
    EXPECT_TRUE(m_keys->grabs().isEmpty()) << "nothing is grabbed while recording";
    // Resuming grabs what the settings hold by now: the first shortcut again, and the one stored
    // during the pause.
    keys.resumeGrabs();
    EXPECT_EQ(m_keys->grabs(), (QList<Shortcut>{{17, kCmdAlt}, {45, kCmdAlt}}));
    EXPECT_FALSE(keys.isTakenElsewhere(*stored));

    // A combination another program holds shows as taken.
    m_keys->setHeldElsewhere(Shortcut{3, kCmdAlt});
    // The combination was marked as held before it is stored, so the attempt to grab it meets the
    // other holder.
    settings.setValue(QStringLiteral("KTShortcut-3"), Shortcut{3, kCmdAlt}.toStored());
    EXPECT_TRUE(keys.isTakenElsewhere(Shortcut{3, kCmdAlt}.toStored()));
    EXPECT_FALSE(keys.encode(QKeyEvent(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, QStringLiteral("n"))))
        << "a key without a modifier is no shortcut";
}

TEST_F(PreferenceWiringTest, EscapeEndsAnEdgeChooserWithItsEdges)
{
    PreferencePaneServices &panes = m_preferences->paneServices();
    // The arguments are the screen, its number 0 and the edge mask 8. The checks below read the
    // last two back from the editor.
    std::unique_ptr<EdgeEditor> editor = panes.makeEdgeEditor(QGuiApplication::primaryScreen(), 0, 8);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->edgeMask(), 8u);
    EXPECT_EQ(editor->screenNumber(), 0);
    QSignalSpy ended(editor.get(), &EdgeEditor::ended);
    QWidget *target = nullptr;
    // The editor does not hand out its overlay, so it is picked by type from the application's
    // top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<KTEdgeClickSettingViewController *>(w))
            target = w;
    }
    ASSERT_TRUE(target);
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(target->isVisible());
    // Escape ends the choice but leaves the mask as it was given. The later done() must not send
    // the signal a second time.
    EXPECT_EQ(editor->edgeMask(), 8u);
    editor->done();
    EXPECT_EQ(ended.count(), 1) << "an editor ends once";
}

TEST_F(PreferenceWiringTest, TheLabelPickersInfoButtonStartsTheTagListGrant)
{
    // Wires the panes again, this time without a delegate: the tag list grant has to work from the
    // preferences and documents alone.
    connectPreferencePanes(*m_preferences, *m_documents);
    QStringList messages;
    m_preferences->setOpenPanelRunner([&](const OpenPanelRequest &request, std::function<void(std::optional<QString>)> done) {
        messages << request.message;
        // Answers at once with no choice, as a cancelled panel would, so the test never waits for
        // a dialog and the request stays at one message.
        done(std::nullopt);
    });
    SKPCollectionView grid;
    grid.mavericksTagHelp();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Enabling Finder Tag 1")});
    if (QMainWindow *window = m_preferences->window())
        window->close();
    // The handler is static and would stay set for later tests, after the objects of this one are
    // gone.
    SKPCollectionView::setTagHelpHandler({});
}

TEST_F(PreferenceWiringTest, TheFolderAccessWindowListsTheFolderItemsOfTheDocuments)
{
    ASSERT_NE(addFolderItem(QStringLiteral("Projects")), nullptr);
    // A note is placed between the two folder items to show that notes are left out: two items and
    // two headers make the four rows.
    ASSERT_NE(addNote(), nullptr);
    ASSERT_NE(addFolderItem(QStringLiteral("Photos")), nullptr);
    KTAliasSolver grants(&platform::UserDefaults::standard());
    KTAliasSolverWindowController solver(grants);
    QAbstractItemModel *model = solver.tableView()->model();
    ASSERT_EQ(model->rowCount(), 4) << "a header, the two folder items, a header";
    // The items were created in the test's home directory, so their paths are shown shortened with
    // a tilde, in the order they were added.
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("~/Projects"));
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("~/Photos"));
}

TEST_F(PreferenceWiringTest, AskingForAccessOpensTheFolderAccessWindowAndItsChooserAtTheItem)
{
    QTemporaryDir root;
    // The temporary directory may be reached through a symbolic link. The canonical path keeps the
    // comparison with the chooser's directory from failing on two spellings of one place. The file
    // itself is not created; only its path is used.
    const QString locked = QFileInfo(root.path()).canonicalFilePath() + QStringLiteral("/locked.txt");
    m_services.installGrants();
    auto prompts = std::make_unique<DesktopPrompts>();
    prompts->openFolderAccess(locked);
    KTAliasSolverWindowController *window = nullptr;
    FilesAndFoldersDialog *chooser = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<KTAliasSolverWindowController *>(widget); found && found->isVisible())
            window = found;
        if (auto *found = qobject_cast<FilesAndFoldersDialog *>(widget); found && found->isVisible())
            chooser = found;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(&window->grants(), &KTAliasSolver::shared());
    ASSERT_NE(chooser, nullptr);
    // The chooser opens in the folder that contains the item, while the item's name appears in the
    // title.
    EXPECT_EQ(chooser->directory().path(), QFileInfo(locked).path());
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Select File to allow locked.txt"));

    // Asked again, the same window comes forward; the prompts take it with them.
    chooser->reject();
    prompts->openFolderAccess({});
    const QPointer<KTAliasSolverWindowController> same(window);
    int windows = 0;
    // Hidden windows are counted as well, so a second one that was created but not shown would be
    // noticed.
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<KTAliasSolverWindowController *>(widget) != nullptr;
    EXPECT_EQ(windows, 1);
    prompts.reset();
    // The window must be gone as soon as the prompts are destroyed, since no events are processed
    // in between that could carry out a queued deletion.
    EXPECT_TRUE(same.isNull());
}
