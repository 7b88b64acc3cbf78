// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ktaliassolvertablemodel.h"

#include "platform/data/bundle.h"
#include "platform/files/bookmark.h"
#include "platform/graphics/image.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QPalette>
#include <QUrl>

namespace {

// Presents two lists, folder paths and bookmark data, as a one-column table of two headed groups.
// reload() swaps both lists inside a model reset, and the row arithmetic derives from their sizes:
// with F folders and G grants, row 0 is a header, rows 1 to F are folders, row F+1 is the second
// header and rows F+2 to F+G+1 are grants. Drops change nothing here; their local paths leave
// through pathsDropped(), and the table follows when reload() is next called.
QString abbreviatedPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash keeps a sibling folder from matching: with the home /home/u, /home/u/notes becomes
    // ~/notes but /home/u2 stays whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString text(const char *key, const char *fallback)
{
    return platform::Bundle::main().localizedString(QLatin1String(key), QLatin1String(fallback));
}

} // namespace

KTAliasSolverTableModel::KTAliasSolverTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void KTAliasSolverTableModel::reload(const QStringList &folderItems, const QList<QByteArray> &grants)
{
    // The sizes of the lists decide what each row means, so both change within one reset and no
    // view sees a mixture of old and new.
    beginResetModel();
    m_folderItems = folderItems;
    m_grants = grants;
    endResetModel();
}

int KTAliasSolverTableModel::rowCount(const QModelIndex &parent) const
{
    // Rows of a table have no children, hence 0 below a valid parent. The 2 counts the headers,
    // which remain when both lists are empty.
    return parent.isValid() ? 0 : int(m_folderItems.size() + m_grants.size() + 2);
}

int KTAliasSolverTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

bool KTAliasSolverTableModel::isGroupRow(int row) const
{
    return row == 0 || row == m_folderItems.size() + 1;
}

int KTAliasSolverTableModel::grantIndexForRow(int row) const
{
    // Skips the folder items and both headers. With 3 folder items, row 5 gives 5 - 3 - 2 = 0, the
    // first grant, while row 4, the second header, gives -1.
    const int index = row - int(m_folderItems.size()) - 2;
    return index >= 0 && index < m_grants.size() ? index : -1;
}

QVariant KTAliasSolverTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    if (isGroupRow(row)) {
        switch (role) {
        case Qt::DisplayRole:
            return row == 0 ? text("KTAliasSolverWindowController_SKP", "Folder Items")
                            : text("KTAliasSolverWindowController_AdditionalItems", "Additional Items");
        case Qt::ForegroundRole:
            return QColor(Qt::darkGray);
        default:
            return {};
        }
    }
    // Headers are already dealt with, so row is at least 1 here and row - 1 is a valid position in
    // the list.
    if (row <= m_folderItems.size()) {
        const QString folder = m_folderItems.at(row - 1);
        switch (role) {
        case Qt::DisplayRole:
            return folder.isEmpty() ? text("Unknown", "Unknown") : abbreviatedPath(folder);
        case Qt::ForegroundRole:
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        case Qt::DecorationRole: {
            const QImage icon = platform::Image::named(QStringLiteral("SKPMenuIconNormal.png")).qimage();
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        default:
            return {};
        }
    }
    const int grant = grantIndexForRow(row);
    if (grant < 0)
        return {};
    // The bookmark is resolved on each call rather than kept from reload(), so the path shown is
    // the one it leads to now. A grant that does not resolve keeps its row, as "Unknown", and can
    // still be selected and removed.
    const std::optional<platform::ResolvedBookmark> resolved =
        platform::Bookmark::resolve(m_grants.at(grant));
    switch (role) {
    case Qt::DisplayRole:
        return resolved ? abbreviatedPath(resolved->path) : text("Unknown", "Unknown");
    case Qt::ToolTipRole:
        return resolved ? resolved->path : QVariant();
    case Qt::DecorationRole:
        if (!resolved)
            return {};
        return QFileIconProvider().icon(QFileInfo(resolved->path)).pixmap(16, 16);
    default:
        return {};
    }
}

Qt::ItemFlags KTAliasSolverTableModel::flags(const QModelIndex &index) const
{
    // An invalid index stands for the area outside the rows, which has to take drops too.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (grantIndexForRow(index.row()) >= 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
}

QStringList KTAliasSolverTableModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions KTAliasSolverTableModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::LinkAction | Qt::MoveAction;
}

bool KTAliasSolverTableModel::canDropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) const
{
    // Every drop lands on the whole table, wherever it was aimed.
    return true;
}

bool KTAliasSolverTableModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &)
{
    if (!data || !data->hasUrls())
        return true;
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        // Only local files have a path to pass on. A drop of nothing but web addresses therefore
        // emits an empty list.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    emit pathsDropped(paths);
    return true;
}
