// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/views/skpcollectionview.h"

#include "core/access/aliases.h"
#include "core/userprompts.h"
#include "itemlabels/folderpopuplog.h"
#include "folderpopup/grid/gridcollectionviewcell.h"
#include "folderpopup/views/skphighlightview.h"
#include "folderpopup/views/skptooltipview.h"
#include "platform/base/workspace.h"
#include "platform/data/bundle.h"
#include "platform/windows/previewpanel.h"
#include "platform/windows/windowlevel.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Moves a dialog next to `avoid` (above, below, left or right of it, whichever fits the screen).
void placeBeside(QWidget &dialog, const QRect &avoid)
{
    dialog.adjustSize();
    // No screen holds the centre when the popup lies off every display; the dialog then keeps
    // whatever place it gets by default.
    QScreen *screen = QGuiApplication::screenAt(avoid.center());
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The window manager's frame is not known before the dialog shows: leave room for one.
    const QSize size = dialog.size() + QSize(16, 40);
    // With `avoid` at (100, 100), 400 x 300, and a 300 x 100 dialog, the size with frame room is
    // 316 x 140 and the centred x is 299 - 158 = 141. On a 1920 x 1080 area the place above starts
    // at -48, is pushed to 0 and then overlaps `avoid`; the place below starts at 399 + 8 = 407
    // and is taken.
    const int gap = 8;
    const QPoint centred(avoid.center().x() - size.width() / 2, avoid.center().y() - size.height() / 2);
    const QRect candidates[] = {
        QRect(QPoint(centred.x(), avoid.top() - gap - size.height()), size),
        QRect(QPoint(centred.x(), avoid.bottom() + gap), size),
        QRect(QPoint(avoid.left() - gap - size.width(), centred.y()), size),
        QRect(QPoint(avoid.right() + gap, centred.y()), size),
    };
    for (QRect place : candidates) {
        // The inner std::max keeps the upper bound from falling under the lower one, which
        // std::clamp does not allow; this happens when the dialog is larger than the screen area.
        place.moveLeft(std::clamp(place.left(), area.left(), std::max(area.left(), area.right() - size.width())));
        place.moveTop(std::clamp(place.top(), area.top(), std::max(area.top(), area.bottom() - size.height())));
        // Clamping can push a candidate back over `avoid`, so overlap is tested after it, not
        // before. When all four places fail, the dialog is not moved.
        if (area.contains(place) && !place.intersects(avoid)) {
            dialog.move(place.topLeft());
            return;
        }
    }
}

// An empty function means the real source: the accessors below test each one before calling it.
// These are shared by all views of the process, so a test has to reset what it sets.
std::function<Qt::KeyboardModifiers()> g_modifiers;
std::function<QPoint()> g_cursor;
std::function<Qt::DropAction(QDrag *)> g_dragExec;
int g_springOpenedLevelCount = 0;

// The longest pause between two keys that still extends the typed prefix, measured in the units of
// GridCollectionView::now().
constexpr double kTypeSelectPause = 1.0;

// Command is Ctrl here, Option is Alt; the old Control-click (a context click) is Super-click.
constexpr Qt::KeyboardModifier kCommand = Qt::ControlModifier;
constexpr Qt::KeyboardModifier kContextClick = Qt::MetaModifier;

QString localized(const char *key) { return platform::Bundle::main().localizedString(QString::fromUtf8(key)); }

/// The entry's target without asking for access: a link followed, as a path; empty when none.
QString resolvedPath(const QUrl &url, bool showAlert)
{
    return Aliases::aliasResolvedTest(url, nullptr, showAlert).toLocalFile();
}

} // namespace

SKPCollectionView::SKPCollectionView(QWidget *parent) : GridCollectionView(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // The highlight frame marks the keyboard position, so the native focus ring on macOS is turned
    // off.
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

SKPCollectionView::~SKPCollectionView()
{
    // The tooltip window is deleted by hand here; the QPointer reads null if something else
    // destroyed it earlier, which rules out a second delete.
    if (m_tooltipWindow)
        delete m_tooltipWindow.data();
}

void SKPCollectionView::setKeyboardModifiersForTesting(std::function<Qt::KeyboardModifiers()> source)
{
    g_modifiers = std::move(source);
}

void SKPCollectionView::setDragExecutorForTesting(std::function<Qt::DropAction(QDrag *drag)> executor)
{
    g_dragExec = std::move(executor);
}

void SKPCollectionView::setCursorPositionForTesting(std::function<QPoint()> source) { g_cursor = std::move(source); }

// Asks the window system for the keys held right now, not the state stored with the last event.
// keyDown() and mouseDown() decide by this, while mouseUp() passes on the modifiers of its event.
Qt::KeyboardModifiers SKPCollectionView::currentModifiers()
{
    return g_modifiers ? g_modifiers() : QGuiApplication::queryKeyboardModifiers();
}

QPoint SKPCollectionView::cursorPosition() { return g_cursor ? g_cursor() : QCursor::pos(); }

int SKPCollectionView::springOpenedLevelCount() { return g_springOpenedLevelCount; }

void SKPCollectionView::setSpringOpenedLevelCount(int count) { g_springOpenedLevelCount = count; }

// Null both when no delegate is set and when the one set is not an SKPCollectionViewDelegate, so
// callers have to test the result.
SKPCollectionViewDelegate *SKPCollectionView::skpDelegate() const
{
    return dynamic_cast<SKPCollectionViewDelegate *>(delegate());
}

SKPCollectionViewDataSource *SKPCollectionView::skpDataSource() const
{
    return dynamic_cast<SKPCollectionViewDataSource *>(dataSource());
}

void SKPCollectionView::setListMode(bool listMode)
{
    // Only the flag and an existing highlight change here. The row size is not touched: setFrame()
    // sets it, and only in list mode.
    m_listMode = listMode;
    if (m_highlightView)
        m_highlightView->setListMode(listMode);
}

// ---- Geometry and data

qsizetype SKPCollectionView::numberOfItems() const
{
    GridCollectionViewDataSource *source = dataSource();
    // A negative count from the source is read as empty. The const_cast is needed because the data
    // source interface takes a mutable view, even for a plain question.
    return source ? std::max<qsizetype>(0, source->numberOfCellsInCollectionView(const_cast<SKPCollectionView &>(*this)))
                  : 0;
}

SKPItemEntryPtr SKPCollectionView::itemAtIndex(qsizetype index) const
{
    // Indexes come from highlights and previews that may outlive a reload: out of range is none.
    SKPCollectionViewDataSource *source = skpDataSource();
    if (!source || index < 0 || index >= numberOfItems())
        return nullptr;
    return source->itemForIndex(const_cast<SKPCollectionView &>(*this), index);
}

QRectF SKPCollectionView::frameForItemAtIndex(qsizetype index) const
{
    QRectF frame = rectForCellAtIndex(index);
    // An index the layout does not know gives a null rectangle; it has to stay null, since
    // widening it would turn it into something that looks like a place in the view.
    if (m_listMode && !frame.isNull())
        frame.setWidth(width());
    return frame;
}

qsizetype SKPCollectionView::numberOfColums() const
{
    // Only indexes the layout knows have frames: a data source ahead of the last reload would
    // otherwise count its zero rectangles as one long first row.
    const qsizetype count = std::min(numberOfItems(), numberOfCells());
    if (count <= 0)
        return 0;
    // Counts the leading entries that share the top of entry 0. With 10 entries in rows of 4,
    // indexes 1 to 3 match and index 4 breaks the loop, giving 4. In a list each row has its own
    // top, so the answer is 1 and Up and Down move by single rows.
    qsizetype columns = 1;
    double y = frameForItemAtIndex(0).y();
    for (qsizetype i = 1; i < count; ++i) {
        const double next = frameForItemAtIndex(i).y();
        if (next != y)
            break;
        ++columns;
        y = next;
    }
    return columns;
}

qsizetype SKPCollectionView::indexOfItemAtPoint(const QPointF &point) const
{
    // Limited to indexes known to both the source and the layout, as in numberOfColums(). In list
    // mode the frames span the view, so a point right of the name still hits the row.
    const qsizetype count = std::min(numberOfItems(), numberOfCells());
    for (qsizetype i = 0; i < count; ++i)
        if (frameForItemAtIndex(i).contains(point))
            return i;
    return NotFound;
}

void SKPCollectionView::setFrame(const QRect &frame)
{
    // The base goes first because the row width below is read from width(). The highlight is
    // dropped since its rectangle belongs to the old layout.
    GridCollectionView::setFrame(frame);
    cancelSpring();
    hideHighlightFrame();
    if (m_listMode)
        setCellSize(QSizeF(width(), kListRowHeight));
}

void SKPCollectionView::checkContentsValidity()
{
    if (SKPCollectionViewDelegate *d = skpDelegate())
        d->checkContentsValidity();
}

// ---- Highlight frame

void SKPCollectionView::showHighlightFrame(const QRectF &rect, bool animated)
{
    const QRect frame = rect.toRect();
    // This only places the frame and leaves m_highlightedIndex alone; callers that mark an entry
    // set the index themselves.
    if (!m_highlightView)
        m_highlightView = new SKPHighlightView(frame, this);
    // The same view also serves as the full-area drop marker, so that mode has to be switched off
    // before it marks a single entry.
    m_highlightView->setFullscreenMode(false);
    m_highlightView->setListMode(m_listMode);
    m_highlightView->moveToFrame(frame, animated);
    // Lowering puts the frame behind its sibling cells, so icons and names stay visible on top of
    // it. show() is needed because a child created after its parent was shown starts hidden.
    m_highlightView->lower();
    m_highlightView->show();
    m_highlightView->update();
}

void SKPCollectionView::showHighlightFullFrame()
{
    // Whatever the level takes, the pointer has left the last target: a pending spring-open and
    // the drop target go.
    cancelSpring();
    m_highlightedIndex = NotFound;
    SKPCollectionViewDelegate *d = skpDelegate();
    // Without a delegate of the right type the level counts as accepting drops, which matches the
    // default answer of canAcceptDroppingFile().
    if (d && !d->canAcceptDroppingFile()) {
        if (m_highlightView)
            hideHighlightFrame();
        return;
    }
    QRect visible = visibleRect();
    // The marker starts at the left edge of the view, whatever the horizontal scroll position.
    visible.moveLeft(0);
    if (!m_highlightView)
        m_highlightView = new SKPHighlightView(visible, this);
    m_highlightView->setFullscreenMode(true);
    m_highlightView->setGeometry(visible);
    m_highlightView->lower();
    m_highlightView->show();
    m_highlightView->update();
}

void SKPCollectionView::hideHighlightFrame()
{
    // Frame and index go together, so the next arrow key starts from an end of the level and not
    // from a forgotten position. Deleting is harmless when there is no frame, and the QPointer
    // clears itself.
    delete m_highlightView.data();
    m_highlightedIndex = NotFound;
}

void SKPCollectionView::sendHighlightFrameToBack()
{
    if (m_highlightView)
        m_highlightView->lower();
}

// ---- Keyboard

void SKPCollectionView::highlightNext(qsizetype n)
{
    const qsizetype count = numberOfItems();
    // An empty level has nothing to highlight.
    if (count == 0 || n <= 0)
        return;
    // A step past the end is refused, not shortened: with 10 entries in rows of 4, Down from index
    // 7 would reach 11 and leaves the highlight where it is. A frame without an index, such as the
    // full-area drop marker, also blocks the step.
    if (m_highlightView && (m_highlightedIndex == NotFound || m_highlightedIndex + n >= count))
        return;
    moveHighlightTo((m_highlightedIndex != NotFound && m_highlightView) ? m_highlightedIndex + n : 0);
}

void SKPCollectionView::highlightPrevious(qsizetype n)
{
    const qsizetype count = numberOfItems();
    if (count == 0 || n <= 0)
        return;
    // The mirror of the test in highlightNext(): Up from index 2 in rows of 4 does nothing. Here a
    // frame without an index does not block; the highlight then goes to the last entry, as it does
    // when nothing is highlighted.
    if (m_highlightView && m_highlightedIndex != NotFound && m_highlightedIndex < n)
        return;
    moveHighlightTo((m_highlightedIndex != NotFound && m_highlightView) ? m_highlightedIndex - n : count - 1);
}

void SKPCollectionView::moveHighlightTo(qsizetype index)
{
    // Set before the preview call below, which works from the highlighted entry.
    m_highlightedIndex = index;
    const QRectF frame = frameForItemAtIndex(index);
    showHighlightFrame(frame, true);
    scrollRectToVisible(frame);
    // The preview panel follows the highlight (no access question while it merely moves).
    if (platform::PreviewPanel::isVisible())
        displayPopover(false);
}

void SKPCollectionView::scrollRectToVisible(const QRectF &rect)
{
    // ensureVisible() takes a point and margins, so the centre with half the size as margins
    // covers the whole rectangle: (0, 200) with 80 x 100 becomes the point (40, 250) with margins
    // 40 and 50. Without a scroll area nothing happens.
    if (QScrollArea *area = enclosingScrollView())
        area->ensureVisible(int(rect.center().x()), int(rect.center().y()), int(rect.width() / 2), int(rect.height() / 2));
}

void SKPCollectionView::highlightWithKeywords(const QString &text)
{
    // Both sides fold case: a capital typed with Shift or Caps Lock still finds its entry.
    const QString prefix = text.toLower();
    const qsizetype count = numberOfItems();
    // The first match in index order wins. When no name starts with the prefix, the current
    // highlight stays.
    for (qsizetype i = 0; i < count; ++i) {
        const SKPItemEntryPtr entry = itemAtIndex(i);
        if (!entry || !entry->name.toLower().startsWith(prefix))
            continue;
        m_highlightedIndex = i;
        const QRectF frame = frameForItemAtIndex(i);
        scrollRectToVisible(frame);
        showHighlightFrame(frame, true);
        return;
    }
}

void SKPCollectionView::typeSelect(const QString &characters)
{
    const double now = GridCollectionView::now();
    // Typing "d" at 10.0 and "o" at 10.6 searches for "do"; a "c" at 11.8 comes 1.2 later, so the
    // prefix starts again as "c". The very low initial time makes the first key start fresh too.
    if (now - m_lastKeyDownInterval > kTypeSelectPause)
        m_keyDownString.clear();
    if (!characters.isEmpty()) {
        m_keyDownString += characters;
        highlightWithKeywords(m_keyDownString);
    }
    // Also updated for keys without text, such as Shift alone: they leave the prefix unchanged but
    // restart the pause.
    m_lastKeyDownInterval = now;
}

void SKPCollectionView::keyDown(QKeyEvent *event)
{
    checkContentsValidity();
    // A highlight left over from before a reload that removed its entry counts as none.
    if (m_highlightedIndex != NotFound && m_highlightedIndex >= numberOfItems())
        hideHighlightFrame();
    const int key = event->key();
    const Qt::KeyboardModifiers m = currentModifiers();
    const bool command = m & kCommand;
    const bool shift = m & Qt::ShiftModifier;
    // Read after the check for leftover highlights above, so the branches below can rely on the
    // index being in range.
    const bool highlighted = m_highlightedIndex != NotFound;
    SKPCollectionViewDelegate *d = skpDelegate();
    // Without a frame this gives an empty rectangle, not nullopt, so the level receives a value
    // either way.
    const auto highlightFrame = [this]() -> std::optional<QRectF> {
        return m_highlightView ? std::optional<QRectF>(QRectF(m_highlightView->geometry())) : std::optional<QRectF>(QRectF());
    };
    const auto openHighlighted = [&](Qt::KeyboardModifiers flags) {
        openEntry(itemAtIndex(m_highlightedIndex), flags, highlightFrame());
    };
    const auto highlightedPath = [&]() -> QString {
        const SKPItemEntryPtr entry = itemAtIndex(m_highlightedIndex);
        return entry ? entry->path() : QString();
    };

    // In a list, Right and Tab descend into the highlighted row; in a grid, or with no highlight
    // yet, they step forward.
    if (key == Qt::Key_Right || (key == Qt::Key_Tab && !shift)) {
        if (m_listMode && highlighted)
            openHighlighted({});
        else
            highlightNext(1);
        return;
    }
    // Qt usually reports Shift+Tab as Key_Backtab, but Key_Tab with Shift is accepted as well. In
    // a list, going left closes this level instead of moving the highlight.
    if (key == Qt::Key_Left || key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
        if (!m_listMode)
            highlightPrevious(1);
        else if (d)
            d->closeViewControllers(1);
        return;
    }
    if (key == Qt::Key_Down && !command) {
        highlightNext(numberOfColums());
        return;
    }
    if (key == Qt::Key_Backspace && command && highlighted) {
        if (const QString path = highlightedPath(); !path.isEmpty())
            deleteFileAt(path);
        return;
    }
    if (key == Qt::Key_Up && !command) {
        highlightPrevious(numberOfColums());
        return;
    }
    if (key == Qt::Key_Space) {
        if (platform::PreviewPanel::isVisible()) {
            // The frame is stored before the panel is ordered out, so that the preview frame
            // matches the entry highlighted last.
            if (m_highlightView)
                m_previewFrame = m_highlightView->geometry();
            platform::PreviewPanel::orderOut();
        } else {
            showPopover(true);
        }
        return;
    }
    // The event's modifiers are passed on, so Return with Command reveals the entry instead of
    // opening it.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && highlighted) {
        openHighlighted(event->modifiers());
        return;
    }
    // Command is part of this shortcut, so empty modifiers are passed: openEntry() would otherwise
    // take the held key as a request to reveal.
    if ((key == Qt::Key_O || key == Qt::Key_Down) && command && highlighted) {
        openHighlighted({});
        return;
    }
    if (key == Qt::Key_Up && command) {
        if (d)
            d->closeViewControllers(1);
        return;
    }
    if (command && highlighted) {
        switch (key) {
        case Qt::Key_I:
            if (const QString path = highlightedPath(); !path.isEmpty())
                getInfo(path);
            return;
        case Qt::Key_R:
            // Applies to links only; for an ordinary entry the key is consumed without effect. The
            // target is resolved without an alert, and an empty result reveals nothing.
            if (const QString path = highlightedPath(); !path.isEmpty() && Aliases::isAlias(path)) {
                if (const QString target = resolvedPath(QUrl::fromLocalFile(path), false); !target.isEmpty())
                    platform::Workspace::revealInFileManager(target);
            }
            return;
        // Consumed, so that it does not end up in type-select through the call at the end.
        case Qt::Key_W:
            return;
        case Qt::Key_Y:
            displayPopover();
            return;
        default:
            break;
        }
    }
    typeSelect(event->text());
}

bool SKPCollectionView::event(QEvent *event)
{
    // Tab and Shift-Tab move the highlight here instead of the keyboard focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            if (!m_listMode) {
                // The pinch scales the stored icon size, kept in its range.
                Settings &settings = Settings::shared();
                // The gesture reports a change relative to 1: a value of 0.25 at icon size 64
                // gives 1.25 * 64 = 80, and -0.25 gives 48.
                settings.setIconSize(qint64((gesture->value() + 1.0) * double(settings.iconSize())));
            }
            hideHighlightFrame();
            hideTooltip();
            return true;
        }
    }
    return GridCollectionView::event(event);
}

void SKPCollectionView::hoverOverCellAtIndex(qsizetype index)
{
    // The base's hover mark is not used here: in a list the highlight follows the pointer.
    if (!m_listMode || index == NotFound || index >= numberOfItems())
        return;
    // Storing the index makes Return and the arrow keys continue from the row under the pointer.
    // The frame moves without animation to keep up with it.
    m_highlightedIndex = index;
    showHighlightFrame(frameForItemAtIndex(index), false);
}

// ---- Clicks and opening

void SKPCollectionView::mouseDown(QMouseEvent *event)
{
    GridCollectionView::mouseDown(event);
    checkContentsValidity();
    if (currentModifiers() & kContextClick) {
        // The gesture belongs to the menu: its mouse-up opens nothing.
        m_mouseDragged = true;
        // With no pressed cell, mouseDragged() has nothing to drag, and m_mouseDragged set above
        // makes mouseUp() return early.
        m_mouseDownIconView = nullptr;
        rightMouseDown(event->position(), event->globalPosition().toPoint());
        return;
    }
    m_mouseDragged = false;
    // mouseDragged() starts at most one drag per press; this reset is what permits the next one.
    m_draggingFile = DraggingFile::None;
    m_draggingFileURL.clear();
    m_mouseDownLocation = event->position();
    m_mouseDownIconView = nullptr;
    m_mouseDownIndex = indexOfItemAtPoint(event->position());
    if (m_mouseDownIndex != NotFound) {
        m_mouseDownIconView = cellAtIndex(m_mouseDownIndex);
        if (m_mouseDownIconView)
            m_mouseDownIconView->setHighlighted(true);
    }
}

void SKPCollectionView::mouseUp(QMouseEvent *event)
{
    GridCollectionView::mouseUp(event);
    if (m_mouseDownIconView)
        m_mouseDownIconView->setHighlighted(false);
    m_mouseDownIconView = nullptr;
    if (m_mouseDragged)
        return;
    // The entry under the release point is opened, not the one pressed; the two can differ only
    // within the small distance that mouseDragged() still counts as a click.
    const qsizetype index = indexOfItemAtPoint(event->position());
    if (index == NotFound)
        return;
    openEntry(itemAtIndex(index), event->modifiers(), frameForItemAtIndex(index));
}

void SKPCollectionView::openEntry(const SKPItemEntryPtr &entry, Qt::KeyboardModifiers modifiers,
                                  const std::optional<QRectF> &itemFrame)
{
    if (!entry)
        return;
    SKPCollectionViewDelegate *d = skpDelegate();
    if (entry->isAccessDenied()) {
        QMessageBox box(QMessageBox::Warning, localized("Not permitted"), localized("Not permitted"),
                        QMessageBox::NoButton, window());
        box.setInformativeText(localized("Permission Dialogue Message Smart Folder"));
        // The popup is kept above every ordinary window, a dialog included: the question goes
        // beside it, where it can be seen and answered.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (QWidget *popup = window())
            placeBeside(box, popup->frameGeometry());
        QAbstractButton *yes = box.addButton(localized("Yes"), QMessageBox::AcceptRole);
        box.addButton(localized("No"), QMessageBox::RejectRole);
        box.exec();
        // Only the Yes button opens the access settings; No and closing the box both end here
        // without opening the entry.
        if (box.clickedButton() == yes)
            UserPrompts::shared().openFolderAccess({});
        return;
    }
    const std::optional<QString> folder = d ? d->folderPath() : std::nullopt;
    // This entry stands for the level itself, so its folder is opened in place of the entry's own
    // path. When the level gives no folder, it is handled like any other entry.
    if (entry->isRevealInFinder() && folder) {
        platform::Workspace::openFile(*folder);
        return;
    }
    const QString path = entry->path();
    if (path.isEmpty())
        return;
    if (modifiers & kCommand) {
        platform::Workspace::revealInFileManager(path);
        return;
    }
    const bool alias = Aliases::isAlias(path);
    const bool savedSearchLevel = folder && QFileInfo(*folder).suffix() == QLatin1String("savedSearch");
    QString target = path;
    if (alias || savedSearchLevel) {
        // The first resolution is silent and only serves to choose a case. A link to a folder
        // stays itself when the setting sends such links to the file manager, and a link to a
        // plain file stays itself too. What is left, namely folders to descend into, saved
        // searches and targets that cannot be resolved, is resolved again with the alert allowed.
        const QString resolved = resolvedPath(entry->url, false);
        const QFileInfo info(resolved);
        const bool openAliasInFinder = Settings::shared().openFolderAliasInFinder();
        if (!resolved.isEmpty() && info.exists() && info.isDir() && openAliasInFinder) {
            target = path;
        } else if (!resolved.isEmpty() && info.exists() && !info.isDir() && info.suffix() != QLatin1String("savedSearch")) {
            target = path;
        } else {
            target = resolvedPath(entry->url, true);
            if (target.isEmpty())
                return;
        }
    }
    const QFileInfo info(target);
    // A link passed on as itself is a file, as an alias file is, whatever it points to.
    const bool directory = info.exists() && info.isDir() && !(alias && target == path);
    const bool savedSearch = info.suffix() == QLatin1String("savedSearch");
    const bool package = platform::Workspace::isFilePackageAtPath(target);
    // Tested this late because revealing an entry above works without a level.
    if (!d)
        return;
    const SKPItemInfo itemInfo{itemFrame, entry};
    // A package is a directory on disk but opens as a file, so it is tested first. A saved search
    // is the reverse: it may be a file, yet it opens as a level.
    if (package || (!savedSearch && !directory))
        d->openFile(target, itemInfo);
    else
        d->openFolder(target, itemInfo);
}

// ---- Dragging out

void SKPCollectionView::mouseDragged(QMouseEvent *event)
{
    GridCollectionView::mouseDragged(event);
    hideTooltip();
    if (m_mouseDownIconView)
        m_mouseDownIconView->setHighlighted(false);
    if (!m_mouseDragged) {
        // A wobble within 3 points is still a click.
        const QPointF d = event->position() - m_mouseDownLocation;
        // Squares are compared, so 9 stands for 3 points: a move of (2, 2) gives 8 and is still a
        // click, (3, 1) gives 10 and is a drag. The distance counts from the press point, and once
        // passed, moving back does not make it a click again.
        if (d.x() * d.x() + d.y() * d.y() <= 9.0)
            return;
        m_mouseDragged = true;
    }
    if (m_draggingFile != DraggingFile::None || !m_mouseDownIconView)
        return;
    const SKPItemEntryPtr entry = itemAtIndex(m_mouseDownIndex);
    if (!entry || entry->isRevealInFinder() || entry->path().isEmpty()) {
        // Remembered until the next press, so further moves of the same gesture do not try again.
        m_draggingFile = DraggingFile::Refused;
        return;
    }
    m_draggingFile = DraggingFile::Entry;
    m_draggingFileURL = entry->url;
    const QRectF cellFrame = QRectF(m_mouseDownIconView->geometry());
    const QRectF icon = GridCollectionViewCell::iconFrameForBounds(cellFrame, m_listMode);
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(entry->path())});
    auto *drag = new QDrag(this);
    // The drag takes ownership of the mime data here.
    drag->setMimeData(mime);
    QImage image = m_mouseDownIconView->image();
    if (!image.isNull()) {
        QPixmap pixmap = QPixmap::fromImage(image);
        drag->setPixmap(pixmap);
        // The hot spot is the pointer's position inside the picture. In a grid the picture starts
        // where the icon is: pointer (130, 90) and icon at (110, 60) give (20, 30). In a list it
        // is centred on the pointer horizontally: a width of 16 at x 100 starts at 92 and gives 8.
        const QPointF origin = m_listMode ? QPointF(event->position().x() - image.deviceIndependentSize().width() * 0.5,
                                                    icon.y())
                                          : icon.topLeft();
        drag->setHotSpot((event->position() - origin).toPoint());
    }
    // Copied because exec() runs its own event loop, in which another press could clear the
    // member; the QPointer covers the view being destroyed meanwhile.
    const QUrl dragged = m_draggingFileURL;
    QPointer<SKPCollectionView> self(this);
    const Qt::DropAction action = g_dragExec ? g_dragExec(drag) : drag->exec(Qt::MoveAction | Qt::CopyAction | Qt::LinkAction, Qt::MoveAction);
    if (!self)
        return;
    // An ignored drop changed nothing, so the level is told only about accepted ones, copies and
    // links included.
    if (action != Qt::IgnoreAction) {
        if (action == Qt::MoveAction)
            qCInfo(lcFolderPopup) << "** move **";
        if (SKPCollectionViewDelegate *d = skpDelegate())
            d->fileModifiedAtPath(dragged);
        m_draggingFileURL.clear();
    }
}
