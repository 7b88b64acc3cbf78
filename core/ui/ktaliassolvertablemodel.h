// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of the folder-access window: a header, the folder items' folders (greyed), a second
// header, then the grants. Only grant rows can be selected; a drop anywhere adds grants.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QStringList>

class KTAliasSolverTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit KTAliasSolverTableModel(QObject *parent = nullptr);

    /// Shows these folder items and grants (bookmark data, in the order granted) from now on.
    void reload(const QStringList &folderItems, const QList<QByteArray> &grants);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;

    [[nodiscard]] bool isGroupRow(int row) const;
    /// The grant position shown in `row`, or -1 for other rows.
    [[nodiscard]] int grantIndexForRow(int row) const;
    [[nodiscard]] int folderItemCount() const { return int(m_folderItems.size()); }

    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] Qt::DropActions supportedDropActions() const override;
    [[nodiscard]] bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                       const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

Q_SIGNALS:
    /// Files or folders were dropped on the table, to be granted.
    void pathsDropped(const QStringList &paths);

private:
    QStringList m_folderItems;
    QList<QByteArray> m_grants;
};
