// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/themecollectionmodel.h"

#include "themes/thememanager.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QStyle>

#include <algorithm>

// Presents the theme manager's collections as a flat table without keeping a copy: every row
// lookup asks the manager for its current list. Edits go straight to the collection or the
// manager, and the model then tells its views. A drag carries row numbers marked with this model's
// token; the drop checks them, moves the rows through moveRows() and reports where they landed.
// The manager is held by reference and must outlive the model.
ThemeCollectionModel::ThemeCollectionModel(ThemeManager &manager, QObject *parent)
    : QAbstractTableModel(parent), m_manager(manager)
{
}

CharacterThemeEntry *ThemeCollectionModel::collectionAt(int row) const
{
    const QList<CharacterThemeEntry *> list = m_manager.collections();
    // Null for a negative row, as an invalid index has, and for one past the end; callers test for
    // it.
    return row >= 0 && row < list.size() ? list.at(row) : nullptr;
}

int ThemeCollectionModel::rowForPath(const QString &path) const
{
    const QList<CharacterThemeEntry *> list = m_manager.collections();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->path() == path)
            return i;
    }
    return -1;
}

void ThemeCollectionModel::reload()
{
    // There is nothing to load: the empty reset makes the views ask again. It is needed after the
    // manager's list changes by a route other than this model, and it clears the views' selection.
    beginResetModel();
    endResetModel();
}

int ThemeCollectionModel::moveRows(const QList<int> &rows, int destination)
{
    const int count = rowCount();
    // The row count itself is valid and means after the last row.
    destination = std::clamp(destination, 0, count);
    QList<int> moved;
    for (int r : rows) {
        // A repeated row would be counted twice below and shift the result.
        if (r >= 0 && r < count && !moved.contains(r))
            moved.append(r);
    }
    // Moved rows that sat before the destination leave gaps that close up. Moving rows 0 and 2 of
    // A B C D E to 4 gives B D A C E: two were above, so the block starts at 4 - 2 = 2.
    const int above = int(std::count_if(moved.begin(), moved.end(), [&](int r) { return r < destination; }));
    // A reset covers rows scattered over the table, but views lose their selection; the returned
    // row lets the caller find the block again.
    beginResetModel();
    m_manager.moveCollections(moved, destination);
    endResetModel();
    return destination - above;
}

int ThemeCollectionModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_manager.collections().size());
}

int ThemeCollectionModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ThemeCollectionModel::data(const QModelIndex &index, int role) const
{
    const CharacterThemeEntry *c = collectionAt(index.row());
    if (!c)
        return {};
    // Answered before the switch, so any column of a row yields the key.
    if (role == KeyRole)
        return c->key();
    switch (index.column()) {
    case TitleColumn:
        if (role == Qt::DisplayRole)
            return c->title();
        // An icon, not the image: the view then fits it into its icon size.
        if (role == Qt::DecorationRole && !c->icon().isNull())
            return QIcon(QPixmap::fromImage(c->icon()));
        if (role == Qt::ToolTipRole)
            return c->path();
        break;
    case OnColumn:
        if (role == Qt::CheckStateRole)
            return c->isOn() ? Qt::Checked : Qt::Unchecked;
        break;
    case DetailColumn:
        // Built-in collections live in the read-only installation: nothing to rename or delete.
        if (role == Qt::DecorationRole && c->isEditable())
            return QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
        break;
    default:
        break;
    }
    return {};
}

bool ThemeCollectionModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    CharacterThemeEntry *c = collectionAt(index.row());
    // The check box is the only thing edited through the model; other roles and columns are
    // refused.
    if (!c || index.column() != OnColumn || role != Qt::CheckStateRole)
        return false;
    // Only a full check turns the collection on; a partial one counts as off.
    c->setOn(value.toInt() == Qt::Checked);
    // The title says "(disabled)" while the collection is off.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

QVariant ThemeCollectionModel::headerData(int, Qt::Orientation, int) const
{
    // Overrides the default, which would label the sections with numbers.
    return {};
}

Qt::ItemFlags ThemeCollectionModel::flags(const QModelIndex &index) const
{
    // Only the space outside the items accepts drops, so views offer positions between rows and
    // not on a row itself.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == OnColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QStringList ThemeCollectionModel::mimeTypes() const
{
    return {rowsMimeType, characterMimeType};
}

QMimeData *ThemeCollectionModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    // A selected row arrives as one index per column, so each row number is kept once.
    for (const QModelIndex &i : indexes) {
        if (i.isValid() && !rows.contains(i.row()))
            rows.append(i.row());
    }
    // Selection order is dropped: picking row 4 and then row 1 still drags them as 1, 4.
    std::sort(rows.begin(), rows.end());
    QJsonArray array;
    for (int r : rows)
        array.append(r);
    auto *data = new QMimeData;
    // Row numbers mean something only in the table they came from, so the token goes with them for
    // draggedRows() to compare.
    data->setData(rowsMimeType, QJsonDocument(QJsonObject{{"table", m_token}, {"rows", array}}).toJson(QJsonDocument::Compact));
    // Carries no data, only its type.
    data->setData(characterMimeType, {});
    return data;
}

QList<int> ThemeCollectionModel::draggedRows(const QMimeData *data) const
{
    if (!data || !data->hasFormat(rowsMimeType))
        return {};
    // Malformed data parses to an empty object, which yields no rows.
    const QJsonObject o = QJsonDocument::fromJson(data->data(rowsMimeType)).object();
    if (o.value(QStringLiteral("table")).toString() != m_token)
        return {};
    QList<int> rows;
    for (const QJsonValue &v : o.value(QStringLiteral("rows")).toArray()) {
        // A value that is not a number becomes -1 and is dropped by the range test, as is a row
        // beyond the current end.
        const int r = v.toInt(-1);
        if (r >= 0 && r < rowCount())
            rows.append(r);
    }
    return rows;
}

bool ThemeCollectionModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                           const QModelIndex &) const
{
    // Copy and link drops are refused, as are drags without a single usable row from this table.
    return action == Qt::MoveAction && !draggedRows(data).isEmpty();
}

bool ThemeCollectionModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                        const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const QList<int> rows = draggedRows(data);
    // A drop on a row falls above it; a drop below the last row appends.
    int destination = row;
    // The view passes -1 when the drop is not between rows: with a parent at row 2 the destination
    // is 2, and on empty space it is the row count.
    if (destination < 0)
        destination = parent.isValid() ? parent.row() : rowCount();
    const int first = moveRows(rows, destination);
    // Sent after the reset has finished, so a receiver can select the block at its new rows.
    Q_EMIT rowsDropped(first, int(rows.size()));
    return true;
}
