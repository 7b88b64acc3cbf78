// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The theme pickers of a note's menu: a grid of the recently used characters under a heading, and a
// grid of one collection's characters. Each is the widget of a menu item; a pick closes the whole
// menu and gives the note the character.
//
// Named for what it holds: the family of the theme pickers' views.

#include "themes/ui/themegrid.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMenu;
class ThemeManager;

/// The note a picker works for (its window controller).
class ThemePickerDelegate
{
public:
    virtual ~ThemePickerDelegate() = default;
    /// The note's character identifier.
    [[nodiscard]] virtual QString themeIdentifier() const = 0;
    virtual void setThemeIdentifier(const QString &identifier) = 0;
};
#define ThemePickerDelegate_iid "app.skiffpane.ThemePickerDelegate"
Q_DECLARE_INTERFACE(ThemePickerDelegate, ThemePickerDelegate_iid)

namespace MenuViews {
/// Hides the menu that holds `view` and every menu above it, as a finished pick does.
void closeMenuChain(QWidget *view);
} // namespace MenuViews

/// Shared by both pickers: the grid, the delegate and the pick.
class ThemePickerView : public QWidget, protected ThemeGridDataSource
{
    Q_OBJECT
public:
    /// The delegate is a QObject that implements ThemePickerDelegate; it is not owned, and a pick after
    /// it is gone is ignored (a note may close while its menu is open).
    void setDelegate(QObject *delegate);
    [[nodiscard]] QObject *delegate() const { return m_delegate.data(); }
    [[nodiscard]] ThemeGrid *grid() const { return m_grid; }

protected:
    ThemePickerView(ThemeManager &manager, QWidget *parent);

    /// The character identifier of cell `index`; empty when there is none.
    [[nodiscard]] virtual QString identifierAt(int index) const = 0;
    [[nodiscard]] ThemeManager &manager() const { return m_manager; }
    [[nodiscard]] ThemePickerDelegate *pickerDelegate() const;

    ThemeGridCell cellForIndex(int index) const override;
    void didSelectCellAtIndex(int index) override;
    /// Whether a pick of cell `index` changes the note.
    [[nodiscard]] virtual bool canPick(int index, const QString &identifier) const;

    ThemeGrid *m_grid = nullptr;

private:
    ThemeManager &m_manager;
    QPointer<QObject> m_delegate;
};

/// The recently used characters, under the heading "ThemeCollectionTitleRecents".
class RecentThemeMenuItemView : public ThemePickerView
{
    Q_OBJECT
public:
    /// A view `frame` wide, 100 high when the recents hold more than 5 characters, 60 otherwise.
    RecentThemeMenuItemView(const QRect &frame, ThemeManager &manager, QWidget *parent = nullptr);

protected:
    int numberOfCells() const override;
    QString identifierAt(int index) const override;
    bool canPick(int index, const QString &identifier) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

/// Every character of one collection.
class ThemeCollectionSubMenuItemView : public ThemePickerView
{
    Q_OBJECT
public:
    ThemeCollectionSubMenuItemView(const QRect &frame, ThemeManager &manager, QWidget *parent = nullptr);

    [[nodiscard]] QString collectionKey() const { return m_collectionKey; }
    /// Shows that collection; the view becomes exactly as high as the grid's rows.
    void setCollectionKey(const QString &key);

protected:
    int numberOfCells() const override;
    QString identifierAt(int index) const override;

private:
    QString m_collectionKey;
};
