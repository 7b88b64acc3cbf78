// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/thememanagerscrollview.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>

// Sorts drags by whether they carry URLs: those that do are treated as bundle imports, and the
// rest go to QTableView for the table's own row drags. Entering and moving only settle what is
// offered, while the drop filters the paths again and hands each bundle to the importer given to
// setImporter().
ThemeManagerScrollView::ThemeManagerScrollView(QWidget *parent) : QTableView(parent)
{
    setAcceptDrops(true);
}

QStringList ThemeManagerScrollView::bundlePaths(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String("notesthemebundle"))
            out.append(url.toLocalFile());
    }
    return out;
}

bool ThemeManagerScrollView::offerCopyOfBundles(QDragMoveEvent *event)
{
    if (bundlePaths(event->mimeData()->urls()).isEmpty()) {
        event->ignore();
        return false;
    }
    // Named outright because the table's default may be a move, and a drag source told of a move
    // may remove its original.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void ThemeManagerScrollView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        offerCopyOfBundles(event);
    else
        QTableView::dragEnterEvent(event);
}

void ThemeManagerScrollView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        offerCopyOfBundles(event);
    else
        QTableView::dragMoveEvent(event);
}

void ThemeManagerScrollView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls()) {
        QTableView::dropEvent(event);
        return;
    }
    bool sent = false;
    // Other files in a mixed drop are left out without spoiling it.
    for (const QString &path : bundlePaths(event->mimeData()->urls())) {
        if (m_importer) {
            m_importer(path);
            sent = true;
        }
    }
    if (!sent) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
