// SPDX-License-Identifier: GPL-3.0-or-later
// The folder grid as a drop target: the drop target under the pointer, auto-scroll near the
// edges, spring-loaded folders and the drop itself.
#include "folderpopup/views/skpcollectionview.h"

#include "core/access/aliases.h"
#include "folderpopup/views/skphighlightview.h"
#include "platform/base/workspace.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

#include <optional>

namespace {

constexpr double kDragUpdateInterval = 0.2;
constexpr double kSpringDelay = 1.5;
constexpr double kSpringWillStartDelay = 1.25;
constexpr double kBlinkInterval = 0.1;
constexpr int kBlinkSteps = 5;

QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

/// True when `path` is `folder` or lies inside it, compared by canonical path components.
bool isSameOrInside(const QString &path, const QString &folder)
{
    const QString p = QFileInfo(path).canonicalFilePath();
    const QString f = QFileInfo(folder).canonicalFilePath();
    if (p.isEmpty() || f.isEmpty())
        return false;
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

/// The drop operation code (0 move, 1 copy, 2 link) for the keyboard's modifiers, as drags do on
/// this desktop (Ctrl copies, Ctrl+Shift links, anything else moves), within what the drag's source
/// allows: a move it does not allow becomes a copy (else a link), since moving deletes the source.
/// Nothing when the source allows none of them.
std::optional<int> operationCode(Qt::KeyboardModifiers modifiers, Qt::DropActions possible)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const int wanted = ctrl && shift ? 2 : (ctrl ? 1 : 0);
    const Qt::DropAction actions[] = {Qt::MoveAction, Qt::CopyAction, Qt::LinkAction};
    if (possible & actions[wanted])
        return wanted;
    // Never a move in place of what was asked: only the non-destructive operations stand in.
    for (int code : {1, 2})
        if (possible & actions[code])
            return code;
    return std::nullopt;
}

Qt::DropAction actionForCode(std::optional<int> code)
{
    if (!code)
        return Qt::IgnoreAction;
    if (*code == 1)
        return Qt::CopyAction;
    if (*code == 2)
        return Qt::LinkAction;
    return Qt::MoveAction;
}

} // namespace

void SKPCollectionView::cancelSpring()
{
    m_folderSpringTimer.stop();
    m_folderSpringWillStartTimer.stop();
    m_droppingFolderPath.clear();
}

void SKPCollectionView::checkHighlight(const QPointF &point)
{
    const qsizetype count = std::min(numberOfItems(), numberOfCells());
    if (count == 0) {
        showHighlightFullFrame();
        return;
    }
    qsizetype index = NotFound;
    for (qsizetype i = 0; i < count; ++i) {
        QRectF frame = frameForItemAtIndex(i);
        if (!m_listMode)
            frame.adjust(10, 10, -10, -10);
        if (frame.contains(point)) {
            index = i;
            break;
        }
    }
    if (index == NotFound) {
        showHighlightFullFrame();
        return;
    }
    m_highlightedIndex = index;
    const SKPItemEntryPtr entry = itemAtIndex(index);
    if (!entry || !entry->hasURL() || entry->path().isEmpty())
        return;
    const QString resolved = Aliases::aliasResolvedTest(entry->url, nullptr, false).toLocalFile();
    if (resolved.isEmpty() || !Aliases::isAccessible(resolved)) {
        showHighlightFullFrame();
        return;
    }
    const QFileInfo info(resolved);
    const bool folder = info.exists() && info.isDir() && !platform::Workspace::isFilePackageAtPath(resolved);
    // Applications are their desktop entries: the level starts the entry with the dropped files.
    const bool application = info.isFile() && info.suffix().toLower() == QLatin1String("desktop");
    if (!folder && !application) {
        showHighlightFullFrame();
        m_highlightedIndex = NotFound;
        return;
    }
    showHighlightFrame(frameForItemAtIndex(index), false);
    m_highlightedIndex = index;
    if (application) {
        // An application takes the drop but never springs open: a spring armed over a folder
        // before goes.
        m_folderSpringTimer.stop();
        m_folderSpringWillStartTimer.stop();
        m_droppingFolderPath = resolved;
        if (m_highlightView)
            m_highlightView->setAlphaValue(1.0);
        return;
    }
    if (resolved == m_droppingFolderPath && m_folderSpringTimer.isActive())
        return;
    m_droppingFolderPath = resolved;
    m_folderSpringTimer.start(kSpringDelay, [this] { springOpen(); });
    m_blinkCount = 0;
    m_folderSpringWillStartTimer.start(kSpringWillStartDelay, [this] { folderSpringWillStart(); });
    if (m_highlightView)
        m_highlightView->setAlphaValue(1.0);
}

void SKPCollectionView::folderSpringWillStart()
{
    const int count = m_blinkCount;
    if (count + 1 < kBlinkSteps) {
        m_blinkCount = count + 1;
        m_folderSpringWillStartTimer.start(kBlinkInterval, [this] { folderSpringWillStart(); });
    }
    if (m_highlightView)
        m_highlightView->setAlphaValue(m_highlightView->alphaValue() == 0 ? 1.0 : 0.0);
}

void SKPCollectionView::springOpen()
{
    m_folderSpringWillStartTimer.stop();
    m_dragUpdateTimer.stop();
    setSpringOpenedLevelCount(springOpenedLevelCount() + 1);
    const QString target = m_droppingFolderPath;
    const QPointF point = mapFromGlobal(cursorPosition());
    const qsizetype index = indexOfItemAtPoint(point);
    m_dragInside = false;
    m_folderSpringTimer.stop();
    m_droppingFolderPath.clear();
    // Only the folder the spring was armed for opens, and only while the pointer is still over
    // it: the pointer may have moved on since the last update. No alert may come up during a drag.
    const SKPItemEntryPtr entry = itemAtIndex(index);
    SKPCollectionViewDelegate *d = skpDelegate();
    if (!entry || !d)
        return;
    const QString resolved = Aliases::aliasResolvedTest(entry->url, nullptr, false).toLocalFile();
    if (resolved.isEmpty() || resolved != target)
        return;
    d->openFolder(resolved, SKPItemInfo{frameForItemAtIndex(index), entry});
}

void SKPCollectionView::draggingUpdated()
{
    m_justPushed = false;
    m_dropAction = Qt::IgnoreAction;
    if (!m_dragInside || !m_dragUpdateTimer.isActive())
        return;
    // The pointer stays where it is on screen while the grid scrolls under it.
    m_dragPosition = mapFromGlobal(m_dragGlobalPosition);
    autoscrollDrag();
    m_dragPosition = mapFromGlobal(m_dragGlobalPosition);
    m_lastDragUpdate = now();
    checkHighlight(m_dragPosition);
    if (m_dragFromSelf && m_highlightedIndex != NotFound && m_highlightedIndex == m_mouseDownIndex) {
        // An entry is not dropped on itself, nor does it spring open under its own drag.
        cancelSpring();
        hideHighlightFrame();
        return;
    }
    m_dropAction = actionForCode(operationCode(m_dragModifiers, m_dragPossibleActions));
}

void SKPCollectionView::autoscrollDrag()
{
    QScrollArea *area = enclosingScrollView();
    if (!area)
        return;
    const double dt = now() - m_lastDragUpdate;
    const double y = mapTo(area, m_dragPosition.toPoint()).y();
    const double top = 0;
    const double bottom = area->height();
    // Bands of 100, 50 and 25 points at each edge add up to 100, 200 and 600 points a second.
    double delta = 0;
    if (y > bottom - 100)
        delta += 100 * dt;
    if (y > bottom - 50)
        delta += 100 * dt;
    if (y > bottom - 25)
        delta += 400 * dt;
    if (y < top + 100)
        delta -= 100 * dt;
    if (y < top + 50)
        delta -= 100 * dt;
    if (y < top + 25)
        delta -= 400 * dt;
    if (delta == 0)
        return;
    // Moves come every few milliseconds: keep the fraction of a point for the next one.
    m_scrollRemainder += delta;
    const int whole = int(m_scrollRemainder);
    if (whole == 0)
        return;
    m_scrollRemainder -= whole;
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->value() + whole);
}

void SKPCollectionView::dragEnterEvent(QDragEnterEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    m_lastDragUpdate = now();
    m_scrollRemainder = 0;
    m_dragInside = true;
    m_dragPaths = paths;
    m_dragFromSelf = event->source() == this;
    m_dragPosition = event->position();
    m_dragGlobalPosition = mapToGlobal(event->position());
    m_dragModifiers = event->modifiers();
    m_dragPossibleActions = event->possibleActions();
    // One update timer per drag: one that was left running is replaced, not added to.
    m_dragUpdateTimer.start(kDragUpdateInterval, [this] { draggingUpdated(); }, true);
    event->acceptProposedAction();
}

void SKPCollectionView::dragMoveEvent(QDragMoveEvent *event)
{
    m_dragPosition = event->position();
    m_dragGlobalPosition = mapToGlobal(event->position());
    m_dragModifiers = event->modifiers();
    m_dragPossibleActions = event->possibleActions();
    draggingUpdated();
    if (m_dropAction == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(m_dropAction);
    event->accept();
}

void SKPCollectionView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // A level that spring-loading just pushed takes no drop before the button is released.
    m_justPushed = false;
    m_dragUpdateTimer.stop();
    m_dragInside = false;
    if (m_highlightView)
        m_highlightView->setAlphaValue(1.0);
    cancelSpring();
    hideHighlightFrame();
    // Only a grid that is on screen closes the levels spring-loading opened: one that a push
    // just took away also hears the drag leave.
    if (isVisible()) {
        QWidget *area = enclosingScrollView() ? static_cast<QWidget *>(enclosingScrollView()) : this;
        const QPoint local = area->mapFromGlobal(cursorPosition());
        if (!area->rect().adjusted(5, 5, -5, -5).contains(local)) {
            if (SKPCollectionViewDelegate *d = skpDelegate(); d && springOpenedLevelCount() > 0)
                d->closeViewControllers(springOpenedLevelCount());
            setSpringOpenedLevelCount(0);
        }
    }
    event->accept();
}

void SKPCollectionView::dropEvent(QDropEvent *event)
{
    m_dragUpdateTimer.stop();
    m_folderSpringTimer.stop();
    m_folderSpringWillStartTimer.stop();
    m_dragInside = false;
    if (m_highlightView)
        m_highlightView->setAlphaValue(1.0);
    hideHighlightFrame();
    const QString dropping = m_droppingFolderPath;
    m_droppingFolderPath.clear();
    m_highlightedIndex = NotFound;
    setSpringOpenedLevelCount(0);

    const QStringList paths = localPaths(event->mimeData());
    SKPCollectionViewDelegate *d = skpDelegate();
    const bool fromSelf = event->source() == this;
    std::optional<QString> target;
    if (!dropping.isEmpty()) {
        const QString resolved = Aliases::aliasResolvedTest(QUrl::fromLocalFile(dropping), nullptr, false).toLocalFile();
        if (!resolved.isEmpty())
            target = resolved;
    }
    bool refused = !d || paths.isEmpty() || (fromSelf && !target);
    if (!refused && target && m_draggingFileURL.isLocalFile() && *target == m_draggingFileURL.toLocalFile())
        refused = true;
    // A folder dropped into itself or into a folder inside it would copy without end.
    if (!refused && target)
        for (const QString &path : paths)
            if (isSameOrInside(*target, path))
                refused = true;
    const std::optional<int> code = operationCode(event->modifiers(), event->possibleActions());
    if (refused || !code || !d->dropFiles(paths, target, *code)) {
        event->ignore();
        return;
    }
    event->setDropAction(actionForCode(code));
    event->accept();
}
