// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The view of one folder level: its entries as a grid of icons or as a list of rows, on top of
// GridCollectionView. It carries what the user does with entries: keyboard navigation and
// type-select, clicks that open, reveal or descend, the context menu with labels and tags, drags
// out and drops in with spring-loaded folders, the preview panel and the file-name tooltip.
//
// One highlight frame (SKPHighlightView) marks the keyboard position, the context-menu entry, the
// list row under the pointer or the drop target; the base class's own selection is switched off by
// the level.
//
// The level is the data source (SKPCollectionViewDataSource: the count, the cells and the entries)
// and the delegate (SKPCollectionViewDelegate). Geometry is the grid's y-down coordinates.

#include "itemlabels/colorlabelmenuitemview.h"
#include "folderpopup/grid/gridcollectionview.h"
#include "folderpopup/views/skphighlightview.h"
#include "folderpopup/views/skpitementry.h"
#include "folderpopup/views/skptooltipview.h"
#include "platform/base/clock.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QDrag;
class QMenu;
class SKPCollectionView;

/// The level as data source: besides the count and the cells, the entry of each index.
class SKPCollectionViewDataSource : public GridCollectionViewDataSource
{
public:
    /// "collectionView:itemForIndex:": the entry of `index` (the view asks only for indexes below
    /// the count); nullptr for none.
    [[nodiscard]] virtual SKPItemEntryPtr itemForIndex(GridCollectionView &view, qsizetype index) = 0;
};

/// What the grid asks of its level. Every call is optional: the defaults answer as a level that
/// does not take the message.
class SKPCollectionViewDelegate : public GridCollectionViewDelegate
{
public:
    /// First thing on every key press and right click, and after every mouse press: the level
    /// repairs its entries' URLs when its folder moved.
    virtual void checkContentsValidity() {}
    /// A file, package or alias file is opened.
    virtual void openFile(const QString &path, const SKPItemInfo &itemInfo)
    {
        (void)path;
        (void)itemInfo;
    }
    /// A folder or saved search is opened (also by spring-loading).
    virtual void openFolder(const QString &path, const SKPItemInfo &itemInfo)
    {
        (void)path;
        (void)itemInfo;
    }
    /// The level folder's path; nothing when the level does not answer.
    [[nodiscard]] virtual std::optional<QString> folderPath() const { return std::nullopt; }
    /// Close `count` levels (going back with the keyboard, or a drag leaving the popup).
    virtual void closeViewControllers(int count) { (void)count; }
    /// The file system changed at `url` (a file moved to the Trash or dragged out).
    virtual void fileModifiedAtPath(const QUrl &url) { (void)url; }
    /// Files dropped: their paths, the target (a folder or application; nothing for the level's
    /// own folder) and the operation (0 move, 1 copy, 2 link). False when the level takes no drops.
    virtual bool dropFiles(const QStringList &paths, const std::optional<QString> &target, int operation)
    {
        (void)paths;
        (void)target;
        (void)operation;
        return false;
    }
    /// Whether the level as a whole takes drops (a saved search does not).
    [[nodiscard]] virtual bool canAcceptDroppingFile() const { return true; }
};

class SKPCollectionView : public GridCollectionView, public ColorLabelMenuItemViewDelegate
{
    Q_OBJECT

public:
    /// A list row's height.
    static constexpr int kListRowHeight = 21;

    explicit SKPCollectionView(QWidget *parent = nullptr);
    ~SKPCollectionView() override;

    /// Rows of a list (true) or a grid of icons.
    [[nodiscard]] bool listMode() const { return m_listMode; }
    void setListMode(bool listMode);

    /// The file-name tooltip's text and the hovered cell's frame in this view; the cell sets them.
    [[nodiscard]] QString tooltipTitle() const { return m_tooltipTitle; }
    void setTooltipTitle(const QString &title) { m_tooltipTitle = title; }
    [[nodiscard]] QRectF tooltipTargetFrame() const { return m_tooltipTargetFrame; }
    void setTooltipTargetFrame(const QRectF &frame) { m_tooltipTargetFrame = frame; }

    // Geometry and data.
    [[nodiscard]] qsizetype numberOfItems() const;
    /// The entry of `index`; nullptr out of range.
    [[nodiscard]] SKPItemEntryPtr itemAtIndex(qsizetype index) const;
    /// The cell rectangle; a list row spans the view's width.
    [[nodiscard]] QRectF frameForItemAtIndex(qsizetype index) const;
    /// The length of the first row: 0 without entries.
    [[nodiscard]] qsizetype numberOfColums() const;
    /// The first entry whose frame holds `point`; NotFound for none.
    [[nodiscard]] qsizetype indexOfItemAtPoint(const QPointF &point) const;

    /// The base's frame change, then: pending spring-open cancelled, highlight removed, and in list
    /// mode rows of the new width.
    void setFrame(const QRect &frame) override;

    // The highlight frame.
    void showHighlightFrame(const QRectF &rect, bool animated);
    /// Marks the whole visible area as the drop target (not in a level that refuses drops); in any
    /// case cancels a pending spring-open and the drop target.
    void showHighlightFullFrame();
    void hideHighlightFrame();
    void sendHighlightFrameToBack();
    [[nodiscard]] qsizetype highlightedIndex() const { return m_highlightedIndex; }
    [[nodiscard]] SKPHighlightView *highlightView() const { return m_highlightView; }

    // Keyboard.
    void highlightNext(qsizetype n);
    void highlightPrevious(qsizetype n);
    void highlightWithKeywords(const QString &text);

    // Opening.
    /// Opens, reveals or descends into `entry`; nothing for nullptr.
    void openEntry(const SKPItemEntryPtr &entry, Qt::KeyboardModifiers modifiers,
                   const std::optional<QRectF> &itemFrame);
    void checkContentsValidity();

    // Context menu, labels and tags.
    /// The context menu of `entry` (which becomes the context-menu entry).
    [[nodiscard]] std::unique_ptr<QMenu> createContextMenu(const SKPItemEntryPtr &entry);
    [[nodiscard]] SKPItemEntryPtr fileEntryForContextualMenu() const { return m_fileEntryForContextualMenu; }
    /// Applies the label or tag at picker position `chosen` to the context-menu entry.
    void applyLabelToSelectedRows(const ColorLabelMenuItemView &picker, int chosen);
    /// The picker positions the context-menu entry carries already.
    [[nodiscard]] std::optional<QList<int>> currentlySelectedLabels(const ColorLabelMenuItemView &picker) const override;
    /// The picker's help button: the application shows where tags come from.
    void mavericksTagHelp() override;
    /// What the help button runs (the application sets it).
    static void setTagHelpHandler(std::function<void()> handler);
    /// Fills the Open With submenu for `path`.
    static void fillOpenWithMenu(QMenu &menu, const QString &path);
    /// Moves the file to the Trash; on success the level rescans and the highlight goes.
    void deleteFileAt(const QString &path);
    /// Shows the file manager's properties of the file.
    void getInfo(const QString &path);

    // Drops and spring-loading.
    void justPushed() { m_justPushed = true; }
    [[nodiscard]] bool isJustPushed() const { return m_justPushed; }
    void checkHighlight(const QPointF &point);
    /// One blink step before a spring-open.
    void folderSpringWillStart();
    /// Opens the folder the spring was armed for, when the pointer is still over it.
    void springOpen();
    [[nodiscard]] QString droppingFolderPath() const { return m_droppingFolderPath; }
    [[nodiscard]] bool isSpringPending() const { return m_folderSpringTimer.isActive(); }
    /// The levels spring-loading opened during the current drag, over all grids.
    [[nodiscard]] static int springOpenedLevelCount();
    static void setSpringOpenedLevelCount(int count);

    // Preview panel and tooltip.
    void showPopover(bool unused = true);
    /// Points the preview panel at the highlighted entry, or at the one under the pointer.
    /// `askForAccess` lets an unreadable link ask for access (only from a command, never while
    /// the highlight merely moves).
    void displayPopover(bool askForAccess = true);
    [[nodiscard]] qsizetype previewIndex() const { return m_previewIndex; }
    [[nodiscard]] QRectF previewFrame() const { return m_previewFrame; }
    void showTooltip();
    void hideTooltip() { hideTooltip(true); }
    void hideTooltip(bool animated);
    void hideTooltipWithoutAnimation() { hideTooltip(false); }
    [[nodiscard]] SKPTooltipView *tooltipView() const { return m_tooltipView; }
    [[nodiscard]] QWidget *tooltipWindow() const { return m_tooltipWindow; }

    /// Test seams: the keyboard's current modifiers and the pointer's global position (empty
    /// restores the real ones).
    static void setKeyboardModifiersForTesting(std::function<Qt::KeyboardModifiers()> source);
    static void setCursorPositionForTesting(std::function<QPoint()> source);
    /// Test seam: runs a drag out instead of QDrag::exec() and answers its result.
    static void setDragExecutorForTesting(std::function<Qt::DropAction(QDrag *drag)> executor);
    /// Test seam: shows a context menu instead of QMenu::exec() at the global point.
    static void setMenuPresenterForTesting(std::function<void(QMenu &menu, const QPoint &globalPosition)> presenter);

    void hoverOverCellAtIndex(qsizetype index) override;
    void cellPointerEntered(GridCollectionViewCell &cell) override;
    void cellPointerExited(GridCollectionViewCell &cell) override;

protected:
    void mouseDown(QMouseEvent *event) override;
    void mouseDragged(QMouseEvent *event) override;
    void mouseUp(QMouseEvent *event) override;
    void keyDown(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

    /// The right click at `point` (view coordinates): highlight and context menu.
    void rightMouseDown(const QPointF &point, const QPoint &globalPosition);

private:
    [[nodiscard]] SKPCollectionViewDelegate *skpDelegate() const;
    [[nodiscard]] SKPCollectionViewDataSource *skpDataSource() const;
    [[nodiscard]] static Qt::KeyboardModifiers currentModifiers();
    [[nodiscard]] static QPoint cursorPosition();
    void cancelSpring();
    void moveHighlightTo(qsizetype index);
    void scrollRectToVisible(const QRectF &rect);
    void typeSelect(const QString &characters);
    void draggingUpdated();
    void autoscrollDrag();
    void showTooltipMain();

    bool m_listMode = false;
    QString m_tooltipTitle;
    QRectF m_tooltipTargetFrame;

    qsizetype m_highlightedIndex = NotFound;
    QPointer<SKPHighlightView> m_highlightView;

    // The current mouse gesture.
    bool m_mouseDragged = false;
    QPointF m_mouseDownLocation;
    QPointer<GridCollectionViewCell> m_mouseDownIconView;
    qsizetype m_mouseDownIndex = NotFound;
    enum class DraggingFile { None, Entry, Refused };
    DraggingFile m_draggingFile = DraggingFile::None;
    QUrl m_draggingFileURL;

    SKPItemEntryPtr m_fileEntryForContextualMenu;
    QString m_keyDownString;
    double m_lastKeyDownInterval = -1e9;

    qsizetype m_previewIndex = NotFound;
    QRectF m_previewFrame;

    platform::Timer m_tooltipTimer;
    QPointer<SKPTooltipView> m_tooltipView;
    QPointer<QWidget> m_tooltipWindow;
    QPointer<QPropertyAnimation> m_tooltipAnimation;

    // The drag over this view.
    bool m_dragInside = false;
    QPointF m_dragPosition;
    QPointF m_dragGlobalPosition;
    QStringList m_dragPaths;
    bool m_dragFromSelf = false;
    Qt::KeyboardModifiers m_dragModifiers;
    Qt::DropActions m_dragPossibleActions;
    Qt::DropAction m_dropAction = Qt::IgnoreAction;
    platform::Timer m_dragUpdateTimer;
    double m_lastDragUpdate = 0;
    double m_scrollRemainder = 0;
    QString m_droppingFolderPath;
    platform::Timer m_folderSpringTimer;
    platform::Timer m_folderSpringWillStartTimer;
    int m_blinkCount = 0;
    bool m_justPushed = false;
};
