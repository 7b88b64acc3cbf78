// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of the theme manager window: every collection of the library in display order, with its
// sample picture and title, its on switch, and (for the user's own bundles) the button of its popover.
// Rows are reordered by dragging them within the table; the new order is stored by the library.

#include <QAbstractTableModel>
#include <QUuid>

class ThemeManager;
class CharacterThemeEntry;

class ThemeCollectionModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TitleColumn, OnColumn, DetailColumn, ColumnCount };
    /// The collection key of a row (any column).
    static constexpr int KeyRole = Qt::UserRole + 1;

    /// Private to the process: the dragged rows and the table they come from.
    static inline const QString rowsMimeType = QStringLiteral("application/x-skiffpane-theme-rows");
    /// A character passed by a theme editor; declared on every row drag, with no data.
    static inline const QString characterMimeType = QStringLiteral("application/x-skiffpane-theme-character");

    explicit ThemeCollectionModel(ThemeManager &manager, QObject *parent = nullptr);

    [[nodiscard]] CharacterThemeEntry *collectionAt(int row) const;
    /// The row of the collection at `path`, or -1.
    [[nodiscard]] int rowForPath(const QString &path) const;
    /// The library's list changed under the model.
    void reload();

    /// Moves `rows` to before row `destination` (below 0 counts as 0), as a drop does; answers the
    /// first row of the moved block.
    int moveRows(const QList<int> &rows, int destination);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    /// Only rows of this same table: collections cannot be copied in from elsewhere.
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

Q_SIGNALS:
    /// Rows were dropped: the moved block now starts at `first`.
    void rowsDropped(int first, int count);

private:
    [[nodiscard]] QList<int> draggedRows(const QMimeData *data) const;

    ThemeManager &m_manager;
    // Tells this table's row drags from another's.
    const QString m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);
};
