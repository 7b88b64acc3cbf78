// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The status menu the tray icon pops up: Find Notes, Bring to Front, Expand or Collapse All, New
// Note (the New command: this desktop has no main menu bar for it), the Documents submenu with every note and folder item, Preferences, the help and store links and
// Quit. Its items are made afresh each time it opens, and the Documents submenu is filled (after
// being emptied: Qt asks for it on every hover) each time it opens, so both always show the
// current documents. The shortcuts shown after the titles are only shown; the shortcut monitor
// carries them out.

#include <QObject>
#include <QAction>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>

class KTDocument;
class KTDocumentController;
class QAction;
class QMenu;

struct StatusMenuActions {
    std::function<void()> findNotes;
    std::function<void()> bringToFront;
    std::function<void()> expandAll;
    /// The New command, which has no main menu here to live in.
    std::function<void()> newNote;
    std::function<void()> showPreferences;
    /// The help page.
    std::function<void()> showHelp;
    std::function<void()> quit;
    /// The document's own context menu for its submenu (parented to `parent`); null for none.
    std::function<QMenu *(KTDocument &document, QMenu *parent)> contextMenuFor;
};

class StatusMenu : public QObject
{
    Q_OBJECT
public:
    /// A menu over the documents of `controller` (null: the shared controller).
    explicit StatusMenu(StatusMenuActions actions, KTDocumentController *controller = nullptr, QObject *parent = nullptr);
    ~StatusMenu() override;

    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    /// The Documents submenu of the last rebuild.
    [[nodiscard]] QMenu *documentsMenu() const { return m_documents; }

    /// Rebuilds the items (run each time the menu is about to open).
    void update();
    /// Empties and fills the Documents submenu (run each time it is about to open).
    void fillDocuments();

    /// The 40 x 40 picture of a note with a character theme; transparent when it has none.
    [[nodiscard]] static QImage themeSample(const QString &themeIdentifier);
    /// The 32 x 32 dot of a note with a title tab, in its background colour.
    [[nodiscard]] static QImage colorDot(const QColor &background);

private:
    QAction *addItem(const QString &key, const std::function<void()> &action);
    [[nodiscard]] KTDocumentController *controller() const;
    void applyFloatOnTop();

    StatusMenuActions m_actions;
    QPointer<KTDocumentController> m_controller;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QMenu> m_documents;
    QPointer<QAction> m_bringToFront;
};
