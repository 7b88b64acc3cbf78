// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application's own life after the services exist: the tray icon with the status menu, the
// shortcuts, the first start (the welcome window a second later, the synced notes folder when an
// account is there), the version bookkeeping, the notice when the program is started again while
// it runs, realigning the notes when the screens change, and the Click to Create strips.
//
// Where no tray runs, the log says so once; the status menu is then popped up at the pointer when
// the program is started again, and the edges and shortcuts still reach the notes.

#include "app/welcomewindowcontroller.h"
#include "editor/ktsearchwindow.h"
#include "platform/input/globalshortcuts.h"
#include "platform/screens/fullscreenwatcher.h"
#include "platform/base/clock.h"
#include "settings/applicationactions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class EdgeChooser;
class KTEdgeClickManager;
class KTEdgeDocumentController;
class QSystemTrayIcon;
class ShortcutMonitor;
class StatusMenu;
struct ShortcutActions;


struct AppDelegateOptions {
    /// The global shortcut backend; null: the platform's own.
    std::unique_ptr<platform::GlobalShortcuts> globalShortcuts;
    /// Milliseconds from the end of the start to the welcome window.
    int welcomeDelayMs = 1000;
    /// Applies the start-at-login choice; empty: the preferences' switch.
    std::function<bool(bool)> setLaunchOnStartup;
    /// Tells when another program fills the screen; null: the platform's own.
    std::unique_ptr<platform::FullscreenWatcher> fullscreenWatcher;
    /// Whether the internet can be reached now (for the rating prompt); empty: the system's network
    /// information, where "unknown" counts as not reachable.
    std::function<bool()> isInternetReachable;
    /// Shows a notice with buttons and answers the index chosen; empty: a message box.
    std::function<int(const QString &message, const QString &informative, const QStringList &buttons)> ask;
};

/// Registered as the shared ApplicationActions while it lives.
class AppDelegate : public QObject, public ApplicationActions
{
    Q_OBJECT
public:
    AppDelegate(KTEdgeDocumentController &documents, AppDelegateOptions options = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    /// The finished-launching steps: status menu, shortcuts, first run, version bookkeeping.
    void applicationDidFinishLaunching();
    /// Counts the activation; from the 101st since the version changed, notes once (when the
    /// internet can be reached) that the rating request's moment came. The request is not shown:
    /// this program has no store page to rate it on.
    void applicationDidBecomeActive();
    /// Whether a start's arguments are those of the start at login: the launcher opens the bare
    /// URL "<scheme>:" of the edition, which nothing else passes.
    [[nodiscard]] static bool isLoginStart(const QStringList &arguments, const QString &scheme = QStringLiteral("skiffpane"));
    /// The program was started again while running; `atLogin` for the autostart entry's start, which
    /// says nothing (the running instance is what the login start wanted).
    void reopen(bool atLogin);

    [[nodiscard]] StatusMenu &statusMenu() const { return *m_statusMenu; }
    [[nodiscard]] ShortcutMonitor &shortcuts() const { return *m_shortcuts; }
    [[nodiscard]] WelcomeWindowController *welcomeController() const { return m_welcome; }
    [[nodiscard]] bool hasTray() const { return m_tray != nullptr; }
    /// The Click to Create strips; null until the launch finished.
    [[nodiscard]] KTEdgeClickManager *edgeClickManager() const { return m_edgeClick.get(); }

    // The delegate's actions.
    /// Re-reads the shortcut settings (the Key Binding pane calls it after each change).
    void updateGlobalShortcut() override;
    /// A new empty note at "KTDefaultNewNoteAnchor"'s edge, next to the pointer.
    void addNewNote() override;
    void bringToFront() override;
    /// Activates us, then unfolds or folds all.
    void expandAll() override;
    /// One edge chooser at a time: asked again while one is shown, that one stays.
    void chooseEdges(std::function<void()> finished) override;
    void updateEdgeStrips() override;
    void updateStatusIcon() override;
    /// The edge chooser being shown; null when none is.
    [[nodiscard]] EdgeChooser *edgeChooser() const { return m_edgeChooser.get(); }
    /// The tray icon; null without a tray.
    [[nodiscard]] QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    void expandAllWithoutActivating();
    /// The Find Notes panel, centred on the screen (the one already open, if any).
    void openFindPanel();
    [[nodiscard]] KTSearchWindow *findPanel() const { return m_findPanel; }
    void showPreferences();
    /// While another program fills the screen, every window of ours leaves it; afterwards exactly
    /// those that were shown come back (tabs that auto-hide had hidden stay hidden).
    void otherProgramFullscreen(bool fullscreen);
    /// Pops the status menu up under the tray icon, or at the pointer without a tray.
    void popUpStatusMenu();

private:
    void firstRun();
    void bookkeepVersion();
    void showWelcome();
    [[nodiscard]] ShortcutActions shortcutActions();
    int ask(const QString &message, const QString &informative, const QStringList &buttons) const;

    KTEdgeDocumentController &m_documents;
    AppDelegateOptions m_options;
    bool m_reopenNoticeShown = false;
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<ShortcutMonitor> m_shortcuts;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<KTEdgeClickManager> m_edgeClick;
    std::unique_ptr<EdgeChooser> m_edgeChooser;
    QPointer<WelcomeWindowController> m_welcome;
    QPointer<KTSearchWindow> m_findPanel;
    platform::Timer m_screenChange;
    /// From the first start to its welcome window.
    platform::Timer m_welcomeDelay;
    std::unique_ptr<platform::FullscreenWatcher> m_fullscreen;
    QList<QPointer<QWidget>> m_hiddenForFullscreen;
};
