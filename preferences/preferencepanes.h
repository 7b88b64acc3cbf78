// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The five panes of the preferences window. Each reads and writes the settings only through the
// settings service, whose change signals the rest of the program follows; what is not a setting
// (moving the documents folder, the edge choosers, the theme manager) goes through the services
// the application hands in.
//
// Named for what it holds: the family of the preference panes.

#include "platform/base/clock.h"
#include "preferences/preferencepane.h"
#include "themes/ui/fontwell.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace platform {
class Bundle;
}
class SliderViewController;
class ShortcutRecorder;

namespace Ui {
class PreferenceGeneralViewController;
class PreferenceNotesViewController;
class PreferenceSKPViewController;
class PreferenceKeyBindingViewController;
class PreferenceInfoViewController;
}

/// Shared by the panes: the settings, the texts and the services.
class PreferencePaneBase : public QWidget
{
    Q_OBJECT
public:
    PreferencePaneBase(Settings &settings, const platform::Bundle &bundle, PreferencePaneServices &services,
                       QWidget *parent);
    [[nodiscard]] PreferencePane::PopoverSlot &popover() { return m_popover; }

protected:
    [[nodiscard]] QString localized(const QString &key) const;
    /// Replaces every label's, button's and box's text (a string-table key) by its localized text.
    void localizeTexts();

    Settings &m_settings;
    const platform::Bundle &m_bundle;
    PreferencePaneServices &m_services;
    PreferencePane::PopoverSlot m_popover;
};

class PreferenceGeneralViewController : public PreferencePaneBase
{
    Q_OBJECT
public:
    PreferenceGeneralViewController(Settings &settings, const platform::Bundle &bundle,
                                    PreferencePaneServices &services, QWidget *parent = nullptr);
    ~PreferenceGeneralViewController() override;

    [[nodiscard]] bool floatOnTop() const;
    void setFloatOnTop(bool on);
    /// Always on while tabs do not float.
    [[nodiscard]] bool edgeBelowMenuBar() const;
    void setEdgeBelowMenuBar(bool on);

    /// Opens an edge chooser on every screen, ending those of an earlier call first.
    void editEdges();
    /// An edge chooser is done: its screen's edges are stored and every other chooser ends too.
    void edgeClickSettingViewControllerDidEnd(EdgeEditor *editor);
    [[nodiscard]] qsizetype openEdgeEditorCount() const { return m_editors.size(); }

    /// The duration popovers: hide (tag 0) and fold (tag 1) animations.
    void autoHideSpeed(QWidget *sender);
    void foldingAnimationSpeed(QWidget *sender);
    void sliderViewControllerDidChange(SliderViewController *slider, double value);

    [[nodiscard]] Ui::PreferenceGeneralViewController &ui() const { return *m_ui; }

private:
    void showDurationPopover(QWidget *sender, int tag, double seconds);
    void endEditors();
    void finishEditors();

    std::unique_ptr<Ui::PreferenceGeneralViewController> m_ui;
    QList<EdgeEditor *> m_editors;
    bool m_endingEditors = false;
};

class PreferenceNotesViewController : public PreferencePaneBase, public FontWellDelegate
{
    Q_OBJECT
public:
    PreferenceNotesViewController(Settings &settings, const platform::Bundle &bundle,
                                  PreferencePaneServices &services, QWidget *parent = nullptr);
    ~PreferenceNotesViewController() override;

    [[nodiscard]] double headerSize() const;
    /// Stores the whole size and applies the unrounded one.
    void setHeaderSize(double size);
    /// A synced-storage account is set up.
    [[nodiscard]] bool iCloudEnabled() const;
    [[nodiscard]] bool usesICloud() const;
    /// Moves the notes' folder into the synced storage or back, as the user answers.
    void setUsesICloud(bool on);

    void changeDocumentsFolderPath();
    void resetDocumentsFolderPath();
    void openInFinder();
    void showClickDelayPopover(QWidget *sender);
    void showTransparencyPopover(QWidget *sender);
    /// The six note colours, until the popover closes itself.
    void showColors(QWidget *sender);
    /// The colour popover (or another) closed: forget it.
    void colorSetDidChange();
    /// Stores the well's font (family, name, whole size) and its colour when it has one.
    void fontWellDidChange(FontWell *well) override;
    /// Asks for the mobile edition's "Tinderleaf" folder and moves the notes into it.
    void setupForDropboxSync();
    /// Moves the notes into `folder`; a beep when it is the documents folder already.
    void setDropboxPathTo(const QString &folder);
    /// The folder the shared-folder setup starts in ("Dropbox/Apps" in the home folder).
    [[nodiscard]] static QString dropboxBaseFolder();
    /// Explains the synced storage; replaces a shown popover.
    void downloadIOSVersion(QWidget *sender);

    [[nodiscard]] Ui::PreferenceNotesViewController &ui() const { return *m_ui; }

Q_SIGNALS:
    /// The synced-storage switch has settled (after an alert, a move or a refusal).
    void usesICloudSettled();

private:
    void showDocumentsFolder();
    void storeUsesICloud(bool on);
    void refuseICloud();

    std::unique_ptr<Ui::PreferenceNotesViewController> m_ui;
    /// The refused switch turns back off a moment after the alert.
    platform::Timer m_iCloudReset;
};

class PreferenceSKPViewController : public PreferencePaneBase
{
    Q_OBJECT
public:
    PreferenceSKPViewController(Settings &settings, const platform::Bundle &bundle,
                                PreferencePaneServices &services, QWidget *parent = nullptr);
    ~PreferenceSKPViewController() override;

    [[nodiscard]] qint64 selectedThemeTag() const;
    /// The process-wide tag first, so that whoever follows the change already sees it.
    void setSelectedThemeTag(qint64 tag);
    [[nodiscard]] qint64 gridFontSize() const;
    [[nodiscard]] qint64 listFontSize() const;
    void opacity(QWidget *sender);
    void sliderViewControllerDidChange(SliderViewController *slider, double value);

    [[nodiscard]] Ui::PreferenceSKPViewController &ui() const { return *m_ui; }

private:
    std::unique_ptr<Ui::PreferenceSKPViewController> m_ui;
};

class PreferenceKeyBindingViewController : public PreferencePaneBase
{
    Q_OBJECT
public:
    PreferenceKeyBindingViewController(Settings &settings, const platform::Bundle &bundle,
                                       PreferencePaneServices &services, QWidget *parent = nullptr);
    ~PreferenceKeyBindingViewController() override;

    /// Refreshes what the recorders show (taken combinations) when the pane is chosen.
    void updateView();
    /// The recorder of "KTShortcut-1" to "KTShortcut-4".
    [[nodiscard]] ShortcutRecorder *shortcutControl(int index) const;
    /// "Bottom", "Top", "Left", "Right": the index is the edge.
    [[nodiscard]] QStringList contents() const;

    [[nodiscard]] Ui::PreferenceKeyBindingViewController &ui() const { return *m_ui; }

private:
    void shortcutDidChange(ShortcutRecorder *recorder);
    void alignRecorders();

    std::unique_ptr<Ui::PreferenceKeyBindingViewController> m_ui;
};

class PreferenceInfoViewController : public PreferencePaneBase
{
    Q_OBJECT
public:
    PreferenceInfoViewController(Settings &settings, const platform::Bundle &bundle,
                                 PreferencePaneServices &services, QWidget *parent = nullptr);
    ~PreferenceInfoViewController() override;

    [[nodiscard]] Ui::PreferenceInfoViewController &ui() const { return *m_ui; }

private:
    std::unique_ptr<Ui::PreferenceInfoViewController> m_ui;
};
