// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/preferencepanewiring.h"

#include "app/appdelegate.h"
#include "app/shortcutmonitor.h"
#include "core/userprompts.h"
#include "core/controller/ktedgedocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/ktapplication.h"
#include "edgewindows/edgeclick/ktedgeclickmanager.h"
#include "edgewindows/edgeclick/ktedgeclicksettingviewcontroller.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "folderpopup/views/skpcollectionview.h"
#include "platform/input/globalshortcuts.h"
#include "platform/input/shortcut.h"
#include "settings/settings.h"
#include "preferences/edgeeditor.h"
#include "core/controller/ktdocumentcontroller.h"
#include "platform/storage/cloudcontainer.h"
#include "preferences/preferencecontroller.h"

#include <QKeyEvent>
#include <QApplication>

#include <memory>

// Fills the callback slots of PreferenceController::paneServices() in two stages, so that the
// preference panes can act on the rest of the program through plain functions. The first overload
// needs only the document controller and runs while Services is being built; the second needs the
// AppDelegate and runs from main once that exists. The second also listens to
// Settings::valueChanged and turns a changed key into an update of the open windows, the shortcut
// grabs or the status icon. The callbacks keep raw pointers, so the controllers and the delegate
// must still exist whenever one runs.
void connectPreferencePanes(PreferenceController &preferences, KTDocumentController &documents)
{
    PreferencePaneServices &panes = preferences.paneServices();
    KTDocumentController *controller = &documents;
    panes.headerSize = [controller] { return controller->headerSize(); };
    panes.setHeaderSize = [controller](double size) { controller->setHeaderSize(size); };
    panes.documentsFolderPath = [controller] { return controller->documentsFolderPath(); };
    panes.moveDocumentsFolderPathTo = [controller](const std::optional<QString> &folder) {
        controller->moveDocumentsFolderPathTo(folder);
    };
    // `done` gets true at once when the folder is the one in use; otherwise it is handed on to the
    // controller with the dialogue. An empty optional has no path to compare, so it goes straight
    // to the dialogue.
    panes.moveDocumentsFolderWithDialogue = [controller](const std::optional<QString> &folder, QWidget *window,
                                                         const QString &message, std::function<void(bool)> done) {
        // The move says nothing at all for the folder in use; the switch must still settle.
        if (folder && KTDocumentController::isSameFolder(*folder, controller->documentsFolderPath())) {
            done(true);
            return;
        }
        controller->moveDocumentsFolderPathToWithDialogue(folder, window, message, done);
    };
    panes.moveDocumentsFolderWithNotes = [controller](const QString &folder) {
        return controller->moveDocumentsFolderPathTo(folder, true);
    };
    // An account counts as present when the container has an identity token; the pane sees only
    // yes or no.
    panes.hasCloudAccount = [] { return platform::CloudContainer::defaultContainer().ubiquityIdentityToken().has_value(); };
    panes.cloudContainerPath = [] { return platform::CloudContainer::defaultContainer().URLForUbiquityContainerIdentifier(); };
    panes.offerIOSVersion = [controller] { controller->offerIOSVersion(); };
    panes.showHelp = [] { (void)KTApplicationActions::showHelp(); };
    panes.openAliasSolver = [] { UserPrompts::shared().openFolderAccess({}); };
    // The Info button of the grid's label picker, shown while no tag list is granted.
    PreferenceController *prefs = &preferences;
    SKPCollectionView::setTagHelpHandler([prefs] { prefs->openFinderPreferences(); });
}

namespace {

// One screen's edge chooser overlay as the General pane drives it. Escape ends the edit as Done does.
class OverlayEdgeEditor final : public EdgeEditor
{
public:
    OverlayEdgeEditor(QScreen *screen, quint32 mask)
        : m_overlay(std::make_unique<KTEdgeClickSettingViewController>())
    {
        // The mask goes in before showInScreen(), so the overlay already has its edges when it
        // appears.
        m_overlay->setEdgeMask(mask);
        // The signal carries this editor, so a listener with one editor per screen can tell which
        // of them ended.
        QObject::connect(m_overlay.get(), &KTEdgeClickSettingViewController::didEnd, this, [this] { emit ended(this); });
        // The overlay may never take the keyboard focus (it covers the screen above everything), so
        // Escape counts wherever it is pressed in the program.
        qApp->installEventFilter(this);
        m_overlay->showInScreen(screen);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the key presses of the whole program, so Escape is taken only while the
        // overlay is visible; otherwise it keeps its usual meaning. Returning true stops the press
        // from reaching a widget.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
            m_overlay->isVisible()) {
            done();
            return true;
        }
        return EdgeEditor::eventFilter(watched, event);
    }
    quint32 edgeMask() const override { return static_cast<quint32>(m_overlay->edgeMask()); }
    int screenNumber() const override { return static_cast<int>(m_overlay->screenNumber()); }
    void done() override { m_overlay->done(); }
    [[nodiscard]] KTEdgeClickSettingViewController *overlay() const { return m_overlay.get(); }

private:
    // The overlay goes with the editor. Qt drops a destroyed object from the application's event
    // filters by itself, so no removal is needed.
    std::unique_ptr<KTEdgeClickSettingViewController> m_overlay;
};

} // namespace

void connectPreferencePanes(PreferenceController &preferences, KTEdgeDocumentController &documents,
                            AppDelegate &delegate)
{
    PreferencePaneServices &panes = preferences.paneServices();
    AppDelegate *app = &delegate;
    // The slot's middle argument is not used: screenNumber() asks the overlay instead.
    panes.makeEdgeEditor = [](QScreen *screen, int, quint32 mask) -> std::unique_ptr<EdgeEditor> {
        return std::make_unique<OverlayEdgeEditor>(screen, mask);
    };
    // edgeClickManager() can answer null, and then there are no strips to update.
    panes.edgesUpdated = [app] {
        if (KTEdgeClickManager *strips = app->edgeClickManager())
            strips->screenUpdated();
    };
    ShortcutServices &keys = panes.shortcuts;
    // The recorders handle shortcuts as stored maps, and these two functions convert them. A key
    // event that forms no shortcut gives nullopt; a map that cannot be read back gives an empty
    // text.
    keys.encode = [](const QKeyEvent &event) -> std::optional<QVariantMap> {
        const std::optional<platform::Shortcut> shortcut = platform::Shortcut::fromKeyEvent(event);
        return shortcut ? std::optional(shortcut->toStored()) : std::nullopt;
    };
    keys.displayText = [](const QVariantMap &stored) {
        const std::optional<platform::Shortcut> shortcut = platform::Shortcut::fromStored(stored);
        return shortcut ? shortcut->displayText() : QString();
    };
    // While a recorder has the focus the grabs are let go, and changes wait for the focus to leave.
    auto suspended = std::make_shared<bool>(false);
    // The flag sits in a shared_ptr because the lambdas run after this function has returned. It
    // is set before the grabs go, so a "KTShortcut-" change from here on is not grabbed while the
    // user is still recording.
    keys.suspendGrabs = [app, suspended] {
        *suspended = true;
        app->shortcuts().globalShortcuts().ungrabAll();
    };
    // The valueChanged handler skipped the shortcut changes made meanwhile, so this one call grabs
    // whatever the settings now hold.
    keys.resumeGrabs = [app, suspended] {
        *suspended = false;
        app->updateGlobalShortcut();
    };
    // Answers from the last ShortcutMonitor::update() and tries no grab of its own. An index
    // counts in both lists: if the map equals shortcuts()[2] and heldElsewhere() contains 2, the
    // answer is true. A combination that is not among the four reads as false. The test of
    // `shortcut` in the loop keeps an unreadable map from matching an unset entry.
    keys.isTakenElsewhere = [app](const QVariantMap &stored) {
        const std::optional<platform::Shortcut> shortcut = platform::Shortcut::fromStored(stored);
        const auto &known = app->shortcuts().shortcuts();
        for (int i = 0; shortcut && i < int(known.size()); ++i) {
            if (known[i] == shortcut && app->shortcuts().heldElsewhere().contains(i))
                return true;
        }
        return false;
    };

    // The open notes and folder items follow the settings that place and draw them.
    KTEdgeDocumentController *edge = &documents;
    Settings *followed = &preferences.settings();
    // With `app` as the context object, the connection ends when the delegate is destroyed.
    QObject::connect(followed, &Settings::valueChanged, app, [app, edge, followed, suspended](const QString &key) {
        Settings &settings = *followed;
        if (key.startsWith(QLatin1String("KTShortcut-"))) {
            if (!*suspended)
                app->updateGlobalShortcut();
        } else if (key == QLatin1String("KTFloatOnTop") || key == QLatin1String("KTCanJoinAllSpaces") ||
                   key == QLatin1String("KTShowInMissionControl") || key == QLatin1String("KTEdgeBelowMenuBar")) {
            // Documents without a window controller, or with one of another type, fail the cast
            // and are skipped.
            for (KTDocument *document : edge->ktDocuments()) {
                if (auto *controller = dynamic_cast<KTEdgeWindowController *>(document->windowController()))
                    controller->updateWindowLevel();
            }
            // Only these two of the four keys also need the windows aligned again; for the others
            // the window level is enough.
            if (key == QLatin1String("KTFloatOnTop") || key == QLatin1String("KTEdgeBelowMenuBar"))
                edge->alignAll();
        } else if (key == QLatin1String("KTAutoHide")) {
            settings.boolValue(key) ? edge->hideDocuments() : edge->unhideDocuments();
        } else if (key == QLatin1String("KTNotesTransparency") || key == QLatin1String("KTNotesTransparencyCollapsed")) {
            edge->setTransparency(settings.floatValue(key));
        } else if (key == QLatin1String("KTMiniMenuIcon")) {
            app->updateStatusIcon();
        } else if (key == QLatin1String("KTMiniSKP")) {
            edge->toggleMiniTheme(settings.boolValue(key));
        } else if (key == QLatin1String("KTSKPThemeSelectedTag")) {
            edge->toggleSKPColorTheme();
        } else if (key == QLatin1String("KTGetOriginalIcon") || key == QLatin1String("KTSKPGridFontSize") ||
                   key == QLatin1String("KTSKPListFontSize") || key == QLatin1String("SKPIconSize") ||
                   key == QLatin1String("SKPIconSpacing")) {
            edge->updateCollectionViews();
        }
    });
}
