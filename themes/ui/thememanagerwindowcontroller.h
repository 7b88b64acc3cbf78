// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The theme manager window: every collection in a table, switched on and off there and reordered by
// dragging rows; bundles are added from an open panel or by dropping them on the table, and the
// user's own collections are renamed or moved to the Trash through a popover per row.
//
// The window is made with the controller; the shared controller is made on first use, so nothing
// of it exists until the user asks for the window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CharacterThemeEntry;
class Popover;
class QWidget;
class ThemeCollectionModel;
class ThemeFileSync;
class ThemeManager;

namespace Ui {
class ThemeManagerWindow;
class ThemeManagerDetailView;
class ThemeManagerRenameView;
class ThemeManagerHelpView;
} // namespace Ui

/// The platform services the window uses; tests replace them.
struct ThemeManagerServices {
    /// A modal alert over `window`: the message and the system's reason.
    std::function<void(QWidget *window, const QString &message, const QString &reason)> showError;
    /// An open panel as a sheet on `window` for choosing theme bundles; `done` gets the chosen
    /// paths, in order (none on cancel).
    std::function<void(QWidget *window, const QString &message, std::function<void(const QStringList &)> done)>
        chooseBundles;
    /// Moves an item to the Trash; the reason on failure.
    std::function<bool(const QString &path, QString *reason)> moveToTrash;
    /// Told of every change to the custom themes folder; none: the library's own sync.
    ThemeFileSync *sync = nullptr;
};

class ThemeManagerWindowController : public QObject
{
    Q_OBJECT
public:
    /// Over `manager`, whose custom bundles live in `customFolder` (empty: the default folder).
    explicit ThemeManagerWindowController(ThemeManager &manager, ThemeManagerServices services = {},
                                          const QString &customFolder = {});
    ~ThemeManagerWindowController() override;

    /// The controller over the shared library, made on first use.
    [[nodiscard]] static ThemeManagerWindowController &shared();


    [[nodiscard]] QWidget *window() const;
    [[nodiscard]] ThemeCollectionModel &model() const { return *m_model; }
    [[nodiscard]] Popover &popover() const { return *m_popover; }

    /// The extension of theme bundles, compared in lower case.
    static inline const QString bundleExtension = QStringLiteral("notesthemebundle");
    /// The open panel for theme bundles: a folder dialog in which a bundle is one item and several
    /// can be chosen; only the chosen bundles reach `done`. The default of chooseBundles.
    static void runBundlePanel(QWidget *window, const QString &message, std::function<void(const QStringList &)> done);
    /// A typed name made into one bundle folder name; nothing when it cannot be one (empty, "." or
    /// "..", hidden, or holding control characters).
    [[nodiscard]] static std::optional<QString> bundleNameFor(const QString &typed);

    // Actions.
    void showWindow();
    /// Asks for bundles with the open panel and imports each chosen one.
    void importTheme();
    /// Copies the bundle at `path` into the custom themes folder and lists it; false when it was
    /// not listed (not a bundle, the copy failed, or it holds no characters).
    bool importFileAtPath(const QString &path);
    /// Opens the popover of the collection in `row` beside `anchor` (global coordinates). Built-in
    /// collections have none.
    void showPopover(int row, const QRect &anchor);
    /// Turns the open popover into the rename form, filled with the stored title.
    void rename();
    /// Gives the editing collection's bundle the name `text`; false when nothing was renamed.
    bool performRename(const QString &text);
    /// performRename() with the rename field's text; closes the popover on success.
    void renameFromField();
    /// Moves the editing collection's bundle to the Trash and reads the collections again.
    bool deleteCollection();
    void showHelp();

    /// The collection whose popover was opened last, while it is still listed.
    [[nodiscard]] CharacterThemeEntry *editingCollection() const;

private:
    void buildWindow();
    void collectionsDidLoad();
    /// Says under the list which custom bundles the library left out, and why.
    void showRefusedBundles();
    void showError(const QString &message, const QString &reason) const;
    [[nodiscard]] QString localized(const QString &key) const;
    [[nodiscard]] QString customFolder() const;
    void selectRows(int first, int count);

    ThemeManager &m_manager;
    ThemeManagerServices m_services;
    /// The library's sync, as the window tells it of changes.
    std::unique_ptr<ThemeFileSync> m_librarySync;
    QString m_customFolder;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Ui::ThemeManagerWindow> m_ui;
    std::unique_ptr<Ui::ThemeManagerDetailView> m_detailUi;
    std::unique_ptr<Ui::ThemeManagerRenameView> m_renameUi;
    std::unique_ptr<Ui::ThemeManagerHelpView> m_helpUi;
    ThemeCollectionModel *m_model = nullptr;
    Popover *m_popover = nullptr;
    QWidget *m_detailView = nullptr;
    QWidget *m_renameView = nullptr;
    QWidget *m_helpView = nullptr;
    /// The editing collection, by its bundle folder: a reload replaces the collection objects.
    QString m_editingPath;
    QStringList m_selectedKeys;
};
