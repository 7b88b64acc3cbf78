// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the preference panes share: the services of other subsystems they ask for (the application
// fills these in; one left empty does nothing), the keeping of a control in step with a setting,
// and the one popover a pane shows at a time.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class EdgeEditor;
class QAbstractButton;
class QAbstractSlider;
class QComboBox;
class QFrame;
class Popover;
class QKeyEvent;
class QScreen;
class QSpinBox;
class QPixmap;
class QWidget;
class Settings;
namespace platform {
class Bundle;
}

/// The shortcut codec and the program's own key grabs, as the Key Binding pane sees them.
struct ShortcutServices {
    /// The stored value of a key press; nothing for a press that makes no shortcut (no modifier,
    /// or a key without a code).
    std::function<std::optional<QVariantMap>(const QKeyEvent &)> encode;
    /// The text shown for a stored value ("Ctrl+Alt+T").
    std::function<QString(const QVariantMap &)> displayText;
    /// While a recorder has the focus, the program's grabs are let go, so that pressing a
    /// combination the program holds records it instead of running it.
    std::function<void()> suspendGrabs;
    std::function<void()> resumeGrabs;
    /// Whether another program holds the combination, so that it cannot be used.
    std::function<bool(const QVariantMap &)> isTakenElsewhere;
};

struct PreferencePaneServices {
    // General pane
    /// Starts or stops the launcher at login; false when that failed (the setting is kept).
    std::function<bool(bool)> setLaunchOnStartup;
    /// An edge chooser on `screen` (index `index` of the screen list) showing `mask`.
    std::function<std::unique_ptr<EdgeEditor>(QScreen *screen, int index, quint32 mask)> makeEdgeEditor;
    /// The click strips are rebuilt from the stored masks.
    std::function<void()> edgesUpdated;

    // Notes pane
    /// The font and text colour of new notes (nothing: none stored, or not installed).
    std::function<std::optional<QFont>()> defaultFont;
    std::function<std::optional<QColor>()> defaultTextColor;
    std::function<double()> headerSize;
    /// Applies a tab size (unrounded; the stored one is whole).
    std::function<void(double)> setHeaderSize;
    std::function<QString()> documentsFolderPath;
    /// Switches to `folder` (nothing: the default folder) without moving the notes.
    std::function<void(const std::optional<QString> &folder)> moveDocumentsFolderPathTo;
    /// Switches to `folder`, asking first whether to move the notes when any are open; `done`
    /// tells whether the switch happened.
    std::function<void(const std::optional<QString> &folder, QWidget *window, const QString &message,
                       std::function<void(bool done)> done)>
        moveDocumentsFolderWithDialogue;
    /// Switches to `folder` and moves the notes along (none of them into a folder inside the one in
    /// use); false when that was refused or failed.
    std::function<bool(const QString &folder)> moveDocumentsFolderWithNotes;
    /// A folder chooser (starting at `directory`); nothing on cancel.
    std::function<void(const QString &directory, QWidget *window, std::function<void(std::optional<QString>)> done)>
        chooseFolder;
    /// Whether a synced-storage account is set up.
    std::function<bool()> hasCloudAccount;
    /// The synced storage's own folder; nothing when there is none. A look at a local folder here,
    /// so it is asked on the main thread.
    std::function<std::optional<QString>()> cloudContainerPath;
    /// A modal alert.
    std::function<void(const QString &title, const QString &text)> alert;
    std::function<void(const QUrl &)> openUrl;
    /// Opens the help page (the Information pane's button; hidden without it).
    std::function<void()> showHelp;
    std::function<void()> openThemeManager;
    /// Offers the mobile edition (its store page).
    std::function<void()> offerIOSVersion;

    // Folder-popup pane
    std::function<void()> openAliasSolver;

    // Key Binding pane
    ShortcutServices shortcuts;
};

namespace PreferencePane {

/// Keeps `box` in step with `read()` (redone on every settings change) and calls `write` on a
/// click. Defaults: the boolean of `key`, stored by the settings.
void bindCheckBox(QAbstractButton *box, Settings &settings, const QString &key,
                  std::function<bool()> read = {}, std::function<void(bool)> write = {});
/// The same for a whole number in a spin box or slider, whose range is the key's own.
void bindSpinBox(QSpinBox *box, Settings &settings, const QString &key, std::function<void(qint64)> write = {});
void bindSlider(QAbstractSlider *slider, Settings &settings, const QString &key,
                std::function<void(qint64)> write = {});
/// The same for the selected index of a combo box.
void bindComboBox(QComboBox *box, Settings &settings, const QString &key);

/// Gives the leading widgets of a pane's rows one width, so that what follows each of them (an
/// Edit… or … button) lines up in one column whatever the translation's lengths.
void alignColumn(std::initializer_list<QWidget *> widgets);

/// The path of the bundle's picture `name` (PNG): "name@2x" when a screen is scaled above 1 and
/// the bundle has it; empty when it has neither.
[[nodiscard]] QString picturePath(const platform::Bundle &bundle, const QString &name);
/// That picture, at the size in points it was drawn for; null when the bundle lacks it.
[[nodiscard]] QPixmap picture(const platform::Bundle &bundle, const QString &name);

/// The range a control of `key` offers: the key's own, else [0, fallbackMaximum].
struct Range {
    double minimum;
    double maximum;
};
[[nodiscard]] Range rangeOf(const QString &key, double fallbackMaximum);

/// The one popover of a pane: showing one closes the one before. A popover is freed once closed.
class PopoverSlot
{
public:
    ~PopoverSlot();
    /// Shows `content` (taken over) beside `anchor`'s right-hand edge. Transient ones close on a
    /// click outside; the others stay until close().
    QFrame *show(QWidget *content, QWidget *anchor, bool transient);
    void close();
    [[nodiscard]] QFrame *current() const;
    [[nodiscard]] QWidget *content() const;

private:
    QPointer<Popover> m_popover;
};

} // namespace PreferencePane
