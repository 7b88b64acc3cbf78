// SPDX-License-Identifier: GPL-3.0-or-later
// Every setting the program follows, changed through the preferences window's own controls, shows
// at once on the open notes' and folder items' windows: the real document controller, edge windows,
// editor and folder popup, in virtual time on the recording window backend.

#include "app/appdelegate.h"
#include "app/preferencepanewiring.h"
#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "edgewindows/edgewindowpreferences.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "edgewindows/snapshotwindow.h"
#include "editor/kttextviewwindowcontroller.h"
#include "folderpopup/grid/gridcollectionview.h"
#include "folderpopup/levels/ktfolderwindowcontroller.h"
#include "folderpopup/levels/skpnavigationcontroller.h"
#include "folderpopup/levels/skpviewcontroller.h"
#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "platform/input/globalshortcuts.h"
#include "platform/base/clock.h"
#include "platform/windows/windowbackend.h"
#include "platform/windows/windowlevel.h"
#include "platform/windows/workspaces.h"
#include "settings/settings.h"
#include "preferences/preferencecontroller.h"
#include "preferences/preferencepanes.h"
#include "preferences/preferencepopovers.h"
#include "tests/app/appfixture.h"
#include "tests/support/test_env.h"
#include "themes/theme.h"
#include "themes/thememanager.h"
#include "themes/titletheme.h"

#include "tests/fakes/testservices.h"
#include "ui_preferencegeneralviewcontroller.h"
#include "ui_preferenceskpviewcontroller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Wires the real preferences, document controller and application delegate together under a
// virtual clock, then changes one setting per test and looks at the windows. SetUp installs the
// factories and handlers before the controllers exist, because opening a document goes through
// them, and TearDown undoes both in reverse dependency order. Tests make items with add, change a
// setting through a control, and call run wherever an effect may take time. Where no run comes
// between the change and the check, the effect has to be synchronous. Time moves only through run,
// so no test waits for real time.
class SettingEffects : public ::testing::Test
{
protected:
    // First, so the services outlive what the test made from them.
    skptest::TestServices m_services;
    void SetUp() override
    {
        m_services.installThemes();
        platform::Clock::setCurrent(&clock);
        if (platform::RecordingWindowBackend *recorder = platform::recordingWindowBackend())
            recorder->reset();
        // Kept as a raw pointer for the tests to switch workspaces with. Each test starts on
        // workspace 0, which is where its first tabs come to belong.
        workspaces = platform::manualWorkspaces();
        ASSERT_NE(workspaces, nullptr);
        workspaces->setCurrent(0);
        // Saving only clears the dirty flag, so these handlers write nothing to disk and the
        // documents still count as saved.
        KTEdgeWindowController::setSaveHandler([](KTDocument &d) { d.model()->setDirty(false); });
        KTFolderWindowController::setSaveHandler([](KTDocument &d) { d.model()->setDirty(false); });
        // The edge window's content is chosen by file type: folder documents get the folder popup,
        // and every other type gets the text editor.
        KTEdgeWindowController::setContentControllerFactory([](KTDocument &d) -> std::unique_ptr<KTWindowController> {
            if (d.fileType() == FolderDocumentType)
                return std::make_unique<KTFolderWindowController>(&d);
            return std::make_unique<KTTextViewWindowController>(&d);
        });
        SnapshotWindow::install();
        // The controller shows its windows before it is handed over, so a document's tab is up as
        // soon as its controller has been made.
        KTDocument::setWindowControllerFactory([](KTDocument &d) -> std::unique_ptr<KTWindowController> {
            auto controller = std::make_unique<KTEdgeWindowController>(&d);
            controller->showWindows();
            return controller;
        });
        m_bundle = std::make_unique<platform::Bundle>(skptest::fixturePath(QStringLiteral("preferences/empty")));
        m_preferences = std::make_unique<PreferenceController>(platform::UserDefaults::standard(), *m_bundle);
        PreferenceController *preferences = m_preferences.get();
        // The lambda lives in a shared object but holds a raw pointer to this test's preferences,
        // so TearDown replaces the shared object to keep the pointer from reaching the next test.
        KTEdgeWindowPreferences::shared().windowLevelForAnchor = [preferences](KTAnchor anchor) {
            return preferences->windowLevelForAnchor(anchor);
        };
        // Known starting values: folds take no time, tabs float, stay put and are opaque.
        Settings &s = settings();
        s.setFloat(QStringLiteral("KTFoldAnimationSpeed"), 0.1);
        s.setFloat(QStringLiteral("KTHideAnimationSpeed"), 0.1);
        s.setBool(QStringLiteral("KTFloatOnTop"), true);
        s.setBool(QStringLiteral("KTAutoHide"), false);
        s.setBool(QStringLiteral("KTCanJoinAllSpaces"), false);

        KTDocumentControllerOptions options;
        // The options take the addresses of two fixture members. Both are declared before
        // m_documents and so are destroyed after it.
        options.cloudContainer = &m_cloud;
        options.prompts = &m_prompts;
        m_documents = std::make_unique<KTEdgeDocumentController>(std::move(options));
        m_documents->init();
        AppDelegateOptions appOptions;
        appOptions.globalShortcuts = platform::GlobalShortcuts::createRecording();
        m_delegate = std::make_unique<AppDelegate>(*m_documents, std::move(appOptions));
        // This takes references to all three objects, so it has to come after the last of them has
        // been made.
        connectPreferencePanes(*m_preferences, *m_documents, *m_delegate);
        (void)m_preferences->window();
    }
    void TearDown() override
    {
        // What the folds left queued (a folded popup's levels go on the next turn) runs first.
        QCoreApplication::sendPostedEvents();
        // The delegate was built on the document controller, so it goes first. The preferences go
        // last of the three because the other two were connected to them.
        m_delegate.reset();
        m_documents.reset();
        m_preferences.reset();
        KTEdgeWindowPreferences::shared() = {};
        KTDocument::setWindowControllerFactory({});
        KTEdgeWindowController::setContentControllerFactory({});
        KTEdgeWindowController::setAnimationWindowFactory({});
        KTEdgeWindowController::setSaveHandler({});
        KTFolderWindowController::setSaveHandler({});
        workspaces->setCurrent(std::nullopt);
        // Deferred deletions are asked for by type, since a plain sendPostedEvents outside a
        // running event loop leaves them queued. They run while the virtual clock is still
        // current.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The clock is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture is destroyed.
        platform::Clock::setCurrent(nullptr);
    }

    Settings &settings() const { return m_preferences->settings(); }
    PreferenceGeneralViewController &general() const { return *m_preferences->generalViewController(); }
    PreferenceSKPViewController &skp() const { return *m_preferences->skpViewController(); }

    // Advances the clock in frames of 1/120 second, so run(0.2) makes 24 steps. The small
    // tolerance stops rounding in the summed time from adding one step more.
    void run(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 120)
            clock.advance(1.0 / 120);
    }
    // Gives null both for a missing document and for a controller of another type, so callers
    // assert on the result before using it.
    static KTEdgeWindowController *edge(KTDocument *document)
    {
        return document ? dynamic_cast<KTEdgeWindowController *>(document->windowController()) : nullptr;
    }
    /// A new note (or folder item, given a folder) on the bottom edge, unfolded as a click makes it,
    /// then folded when `folded`; its windows settled.
    KTEdgeWindowController *add(bool folded, const QString &folder = {})
    {
        // Left empty, the contents make a note. A folder path makes a folder item instead.
        KTEdgeContents contents;
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // Opening for writing creates an empty file, and the temporary QFile closes it at the
            // end of the statement. The folder item thus has one entry to show.
            QFile(folder + QStringLiteral("/entry.txt")).open(QIODevice::WriteOnly);
            contents = QStringList{folder};
        }
        // Folder items hang by the drawn folder tab, which their pane's settings change.
        const Theme *theme = folder.isEmpty() ? nullptr : ThemeManager::sharedManager().themeForKey(QStringLiteral("ktskp"));
        KTEdgeWindowController *c = edge(m_documents->edgeClickedOn(KTAnchorBottom, contents, theme));
        // Lets the unfolding finish first, so that collapse starts from a settled, open window.
        run(1.0);
        if (c && folded) {
            c->collapse();
            run(1.0);
        }
        return c;
    }
    /// What the user sees of a window: its opacity, 0 when it is off the screen.
    static double seen(const platform::EdgeWindow *window)
    {
        // A null window also counts as 0, so a check for a positive value covers existence,
        // visibility and opacity together.
        return window && window->isShown() ? window->windowOpacity() : 0.0;
    }

    // Declared ahead of the controllers, so it is destroyed after them.
    platform::VirtualClock clock;
    platform::ManualWorkspaces *workspaces = nullptr;
    platform::CloudContainer m_cloud;
    RecordingPrompts m_prompts;
    std::unique_ptr<platform::Bundle> m_bundle;
    std::unique_ptr<PreferenceController> m_preferences;
    std::unique_ptr<KTEdgeDocumentController> m_documents;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace

TEST_F(SettingEffects, TransparencyReachesEveryOpenNoteAtOnce)
{
    KTEdgeWindowController *folded = add(true);
    KTEdgeWindowController *open = add(false);
    KTEdgeWindowController *item = add(true, QDir::home().filePath(QStringLiteral("Shown")));
    ASSERT_TRUE(folded && open && item);
    ASSERT_FALSE(folded->model()->isExpanded());
    ASSERT_TRUE(open->model()->isExpanded());
    EXPECT_DOUBLE_EQ(seen(folded->headerWindow()), 1.0);

    TransparencyViewController popover(settings());
    // Down and up again: a value above the old one must reach the windows too.
    double unfolded = 1.0;
    // Each round sets the folded value first, while the open note must still show the unfolded
    // value of the round before. With 0.6 the open tab stays at 1.0 and then goes to 0.5; with 0.3
    // it stays at 0.5 and then goes to 0.2; with 0.8 it goes from 0.2 to 0.7.
    for (const double alpha : {0.6, 0.3, 0.8}) {
        popover.setTransparencyCollapsed(alpha);
        EXPECT_NEAR(seen(folded->headerWindow()), alpha, 0.01) << "the folded tab at once";
        EXPECT_NEAR(seen(open->headerWindow()), unfolded, 0.01) << "an open note's tab keeps the unfolded value";
        unfolded = alpha - 0.1;
        popover.setTransparency(unfolded);
        EXPECT_NEAR(seen(open->headerWindow()), alpha - 0.1, 0.01);
        EXPECT_NEAR(seen(open->contentWindow()), alpha - 0.1, 0.01) << "the open note's content at once";
        EXPECT_NEAR(seen(item->headerWindow()), 1.0, 0.01) << "folder items keep their own opacity";
    }
    // Folding and unfolding keep the values the user chose.
    open->collapse();
    run(1.0);
    // The two notes have now swapped states, so each must take the other value from the last
    // round: 0.8 folded, and 0.7 unfolded below.
    EXPECT_NEAR(seen(open->headerWindow()), 0.8, 0.01);
    folded->expand();
    run(1.0);
    EXPECT_NEAR(seen(folded->contentWindow()), 0.7, 0.01);
}

TEST_F(SettingEffects, FloatOnTopSetsTheLevelOfEveryRestingTab)
{
    KTEdgeWindowController *c = add(true);
    ASSERT_TRUE(c);
    run(0.6);
    // The level is recorded rather than spelled out. It only has to lie above the normal one, and
    // the last check expects exactly this level back.
    const int floating = c->headerWindow()->level();
    EXPECT_GT(floating, platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal));
    // A click toggles the box, and SetUp stored true, so the first click turns floating off and
    // the second turns it on again.
    general().ui().floatOnTopBox->click();
    EXPECT_FALSE(settings().boolValue(QStringLiteral("KTFloatOnTop")));
    run(1.5);
    EXPECT_EQ(c->headerWindow()->level(), platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal));
    general().ui().floatOnTopBox->click();
    run(1.5);
    EXPECT_EQ(c->headerWindow()->level(), floating);
}

TEST_F(SettingEffects, AutoHideSlidesTheFoldedTabsAwayAndBack)
{
    KTEdgeWindowController *folded = add(true);
    KTEdgeWindowController *open = add(false);
    ASSERT_TRUE(folded && open);
    ASSERT_GT(seen(folded->headerWindow()), 0.0);
    // SetUp stored false, so this click turns hiding on. The open note serves as the control: only
    // the folded tab may go.
    general().ui().autoHideBox->click();
    run(1.0);
    EXPECT_EQ(seen(folded->headerWindow()), 0.0) << "slid behind its edge";
    EXPECT_GT(seen(open->headerWindow()), 0.0) << "an open note stays";
    EXPECT_GT(seen(open->contentWindow()), 0.0);
    EXPECT_TRUE(open->model()->isExpanded());
    general().ui().autoHideBox->click();
    run(1.0);
    EXPECT_GT(seen(folded->headerWindow()), 0.0) << "back on its edge";
}

TEST_F(SettingEffects, TabsStayOnTheirWorkspaceUnlessShownOnEveryOne)
{
    KTEdgeWindowController *folded = add(true);
    KTEdgeWindowController *open = add(false);
    ASSERT_TRUE(folded && open);
    run(0.6);
    ASSERT_TRUE(folded->headerWindow()->isShown());

    // Nothing runs the clock between a workspace switch and its checks, so windows must be shown
    // or hidden within the call itself.
    workspaces->setCurrent(2);
    EXPECT_FALSE(folded->headerWindow()->isShown()) << "a resting tab stays on workspace 0";
    EXPECT_TRUE(open->headerWindow()->isShown()) << "an open note follows the user";
    EXPECT_TRUE(open->contentWindow()->isShown());
    // Folded here, it belongs here.
    open->collapse();
    run(1.0);
    EXPECT_TRUE(open->headerWindow()->isShown());
    // The first note was folded on workspace 0 and the second on workspace 2, so going back to 0
    // must show one and hide the other.
    workspaces->setCurrent(0);
    EXPECT_TRUE(folded->headerWindow()->isShown());
    EXPECT_FALSE(open->headerWindow()->isShown());

    // On: every tab on every workspace, at once.
    general().ui().canJoinAllSpacesBox->click();
    ASSERT_TRUE(settings().boolValue(QStringLiteral("KTCanJoinAllSpaces")));
    // This tab belongs to workspace 2 while 0 is current, so its appearing here without a switch
    // proves that the setting itself took effect.
    EXPECT_TRUE(open->headerWindow()->isShown());
    workspaces->setCurrent(3);
    EXPECT_TRUE(folded->headerWindow()->isShown());
    EXPECT_TRUE(open->headerWindow()->isShown());
    // Off again: each stays on the workspace shown now.
    general().ui().canJoinAllSpacesBox->click();
    // The box was cleared while workspace 3 was current, so both tabs now belong there and no
    // longer to 0 and 2. They must be gone on 1, and the first is checked again on 3.
    workspaces->setCurrent(1);
    EXPECT_FALSE(folded->headerWindow()->isShown());
    EXPECT_FALSE(open->headerWindow()->isShown());
    workspaces->setCurrent(3);
    EXPECT_TRUE(folded->headerWindow()->isShown());
    // A desktop without workspaces shows everything.
    workspaces->setCurrent(std::nullopt);
    EXPECT_TRUE(folded->headerWindow()->isShown());
}

TEST_F(SettingEffects, FolderItemsFollowTheirPaneAtOnce)
{
    KTEdgeWindowController *c = add(false, QDir::home().filePath(QStringLiteral("Pictures folder")));
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->model()->isExpanded());
    auto *folder = dynamic_cast<KTFolderWindowController *>(c->contentController());
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(c->model()->theme());

    // The small folder tab: a smaller title tab, drawn at once.
    const auto titleType = [c] {
        // The theme is read from the model on each call, because changing a setting may replace
        // it. A theme that is no title theme gives -1, which matches neither expected type.
        const auto *title = dynamic_cast<const TitleTheme *>(c->model()->theme());
        return title ? title->titleThemeType() : -1;
    };
    ASSERT_EQ(titleType(), 0);
    // A second, folded item is needed because the size check is made on a resting tab, while the
    // open item is compared by its pixels.
    KTEdgeWindowController *folded = add(true, QDir::home().filePath(QStringLiteral("Folded folder")));
    ASSERT_TRUE(folded);
    // Frame and picture are both taken before the click, as the old state to compare with.
    const platform::Rect before = folded->headerWindow()->frame();
    const QImage large = c->headerWindow()->grab().toImage();
    skp().ui().useMiniSKPBox->click();
    EXPECT_EQ(titleType(), 1);
    EXPECT_NE(folded->headerWindow()->frame().size, before.size) << "the small tab shows at once";
    EXPECT_NE(c->headerWindow()->grab().toImage(), large) << "also on an open item";
    skp().ui().useMiniSKPBox->click();
    EXPECT_EQ(titleType(), 0);
    EXPECT_EQ(folded->headerWindow()->frame().size, before.size);

    // The colour theme: the tab and the open level take the light look at once.
    const QImage dark = c->headerWindow()->grab().toImage();
    skp().ui().themeWhiteRadioButton->click();
    EXPECT_EQ(TitleTheme::skpThemeSelectedTag(), 1);
    EXPECT_NE(c->headerWindow()->grab().toImage(), dark) << "the tab is drawn anew";
    skp().ui().themeBlackRadioButton->click();
    EXPECT_EQ(TitleTheme::skpThemeSelectedTag(), 0);

    // The icon size: the open grid gets the new cell size within its reload delay.
    auto *level = dynamic_cast<SKPViewController *>(folder->navigationController()->topViewController());
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->collectionView(), nullptr);
    auto *grid = level->collectionView()->widget()->findChild<GridCollectionView *>();
    ASSERT_NE(grid, nullptr);
    QSlider *size = skp().ui().iconSizeSlider;
    const QSize cell = grid->cellSize().toSize();
    // Jumps to whichever end the slider is not at, because setting a QSlider to the value it
    // already has emits no change.
    size->setValue(size->value() == size->maximum() ? size->minimum() : size->maximum());
    run(0.2);
    EXPECT_NE(grid->cellSize().toSize(), cell);
}
