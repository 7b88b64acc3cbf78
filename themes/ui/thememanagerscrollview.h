// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The table of the theme manager window. Besides its own row drags it takes theme bundles dropped
// from the file manager and hands each to the importer.

#include <QStringList>
#include <QTableView>

#include <functional>

class ThemeManagerScrollView : public QTableView
{
    Q_OBJECT
public:
    using Importer = std::function<bool(const QString &path)>;

    explicit ThemeManagerScrollView(QWidget *parent = nullptr);

    void setImporter(Importer importer) { m_importer = std::move(importer); }
    /// The local paths among `urls` whose extension, in any case, is that of theme bundles.
    [[nodiscard]] static QStringList bundlePaths(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    /// Offers a copy when any dragged file is a theme bundle, nothing otherwise.
    static bool offerCopyOfBundles(QDragMoveEvent *event);

    Importer m_importer;
};
