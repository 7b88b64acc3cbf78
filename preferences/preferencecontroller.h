// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one preferences object: the preferences window (five panes behind a toolbar), and the
// settings that need a rule rather than a bare user-defaults read.

#include "edges/ktanchor.h"
#include "platform/base/color.h"
#include "platform/base/clock.h"
#include "preferences/openpanel.h"
#include "preferences/preferencepane.h"
#include "settings/settings.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QVariantAnimation;
class QFileDialog;
class QMainWindow;
class QWidget;
class QWidgetAction;
class PreferenceGeneralViewController;
class PreferenceNotesViewController;
class PreferenceSKPViewController;
class PreferenceKeyBindingViewController;
class PreferenceInfoViewController;

namespace platform {
class Bundle;
class UserDefaults;
}

namespace Ui {
class PreferenceController;
class PreferenceNoticePanel;
}

class PreferenceController : public QObject
{
    Q_OBJECT

public:
    /// The registered controller. Asking before one is registered is a programming error and ends
    /// the process with a message saying so.
    [[nodiscard]] static PreferenceController &sharedPreferenceController();
    /// Registers `controller` (not owned; nullptr unregisters) as the shared one.
    static void setSharedPreferenceController(PreferenceController *controller);

    /// A controller over given defaults and bundle (kept by reference); seeds the defaults.
    PreferenceController(platform::UserDefaults &defaults, const platform::Bundle &bundle,
                         QObject *parent = nullptr);
    ~PreferenceController() override;

    /// Copies every key of the bundle's "UserDefaults-SKP" that the defaults lack.
    void updateUserDefaults();

    // Window and panes
    /// The preferences window, built on first request.
    [[nodiscard]] QMainWindow *window();
    [[nodiscard]] bool isWindowLoaded() const { return m_window != nullptr; }
    /// Shows the preferences window centred, one level above normal windows, and activates it.
    void openPreferences();
    /// Puts the toolbar items back in their order (nothing before the window is loaded).
    void updateToolbar();
    /// Toolbar actions: select the item, then show its pane.
    void generalPane();
    void displayPane();
    void skpSizePane();
    void keyBindingPane();
    void infoPane();
    [[nodiscard]] int selectedTabIndex() const { return m_selectedTabIndex; }
    /// Shows pane 0 to 4 (General, Notes, folder popup, Key Binding, Information).
    void setSelectedTabIndex(int index);
    /// Fits the window to the pane of the selected toolbar item.
    void adjustWindowHeight();
    /// Resizes the window to `height`, keeping its top edge and width.
    void setWindowHeight(double height);
    /// True while the window grows or shrinks to the pane just chosen.
    [[nodiscard]] bool isAnimatingHeight() const;
    /// The height each pane fits in, taken when the window loads (0 before).
    [[nodiscard]] double paneHeight(int index) const { return index >= 0 && index < 5 ? m_paneHeights[index] : 0.0; }
    /// The panes (nullptr before the window loads).
    [[nodiscard]] PreferenceGeneralViewController *generalViewController() const;
    [[nodiscard]] PreferenceNotesViewController *dogcowViewController() const;
    [[nodiscard]] PreferenceSKPViewController *skpViewController() const;
    [[nodiscard]] PreferenceKeyBindingViewController *keyBindingViewController() const;
    [[nodiscard]] PreferenceInfoViewController *infoViewController() const;
    /// What the panes ask of the rest of the program; filled in before the window loads.
    [[nodiscard]] PreferencePaneServices &paneServices() { return m_paneServices; }
    /// The localized "editLabel" text.
    [[nodiscard]] QString editLabel() const;

    // Services for the rest of the application; the rules are the settings service's.
    /// The settings over this controller's defaults.
    [[nodiscard]] Settings &settings() const { return *m_settings; }
    /// The window level of a folded tab on `anchor`.
    [[nodiscard]] qint64 windowLevelForAnchor(KTAnchor anchor) const;
    /// The alpha of unfolded notes.
    [[nodiscard]] double transparency() const;
    /// The alpha of folded tabs when `collapsed`, else that of unfolded notes.
    [[nodiscard]] double transparency(bool collapsed) const;
    /// The font of new notes; nothing when the stored name names no installed font.
    [[nodiscard]] std::optional<QFont> defaultFont() const;
    /// The text colour of new notes; nothing when none is stored.
    [[nodiscard]] std::optional<platform::Color> defaultTextColor() const;
    /// Shows `message` in the notice panel a second later, unless the user asked never to see the
    /// notice of `key` again.
    void showAlertWithMessgae(const QString &message, const QString &key);
    /// Remembers the notice on screen as answered for good, and closes the panel.
    void doNotShowAgainButtonClicked();
    /// Closes the notice panel without remembering anything.
    void okClicked();
    /// Starts the launcher at login or stops doing so. On failure the setting keeps its previous
    /// value and false is answered.
    bool setLaunchOnStartup(bool launch);
    /// Stores the folder-popup icon size (truncated) and asks open popups to refresh.
    void setIconSize(double size);
    /// Asks the user for the synced Finder preference file, then for the Finder preference file.
    void openFinderPreferences();
    /// The second step of openFinderPreferences().
    void selectFinderPreferences();
    /// Open-panel filter: only files named "com.apple.finder.plist" can be chosen.
    [[nodiscard]] bool panel(const QFileDialog *panel, const QUrl &url) const;

    // Seams for tests and for the application's wiring
    /// Replaces the open panel (tests answer it without a dialog).
    void setOpenPanelRunner(OpenPanelRunner runner) { m_openPanelRunner = std::move(runner); }
    /// Replaces the screen helpers' dock test.
    void setDockIsHidden(std::function<bool()> dockIsHidden) { m_dockIsHidden = std::move(dockIsHidden); }
    /// Replaces the application identifier that picks the launcher.
    void setBundleIdentifierProvider(std::function<QString()> provider) { m_bundleID = std::move(provider); }
    /// The launcher program started at login (default: beside the running executable).
    void setLauncherPath(const QString &path) { m_launcherPath = path; }
    /// What runs once the Finder files are granted (the tag service starts reading them).
    void setTagsInitializer(std::function<void()> initializer) { m_tagsInitializer = std::move(initializer); }
    /// The one-time notice panel (built on first use).
    [[nodiscard]] QWidget *alertWindow();
    /// The defaults key of the notice on screen; empty when none.
    [[nodiscard]] QString currentNoticeKey() const;

signals:
    /// The folder-popup icon size changed: unfolded folder popups redraw.
    void iconSizeDidChange();

private:
    void loadWindow();
    void selectPane(int index);
    void sizeTabs();
    void placeWindow(int height);
    void runFinderPanel(const QString &messageKey, const QString &folder, Settings::FileManagerFile file,
                        std::function<void()> next);
    [[nodiscard]] QString localized(const QString &key) const;

    platform::UserDefaults &m_defaults;
    const platform::Bundle &m_bundle;
    std::unique_ptr<Settings> m_settings;

    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui::PreferenceController> m_ui;
    QPointer<QWidgetAction> m_flexibleSpaceItem;
    QVariantAnimation *m_heightAnimation = nullptr;
    /// A notice shows a moment after it is asked for; the second Finder panel a moment after the first.
    platform::Timer m_noticeDelay;
    platform::Timer m_secondPanelDelay;
    double m_paneHeights[5] = {};
    PreferencePaneServices m_paneServices;
    QPointer<PreferenceGeneralViewController> m_general;
    QPointer<PreferenceNotesViewController> m_notes;
    QPointer<PreferenceSKPViewController> m_skp;
    QPointer<PreferenceKeyBindingViewController> m_keyBinding;
    QPointer<PreferenceInfoViewController> m_info;
    int m_selectedTabIndex = 0;

    std::unique_ptr<QWidget> m_alertWindow;
    std::unique_ptr<Ui::PreferenceNoticePanel> m_alertUi;
    /// The key of the notice on screen, as its caller named it.
    std::optional<QString> m_noticeKey;

    OpenPanelRunner m_openPanelRunner;
    std::function<bool()> m_dockIsHidden;
    std::function<QString()> m_bundleID;
    QString m_launcherPath;
    std::function<void()> m_tagsInitializer;
};
