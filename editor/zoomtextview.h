// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The base of the note editor: an editable rich text whose whole layout zooms.
//
// Note text always carries explicit font sizes, so scaling fonts cannot zoom it. The text lives in a
// QGraphicsTextItem inside a QGraphicsView: the view's transform scales everything drawn (text,
// pictures, selection, caret) and the item's text width is the viewport width divided by the zoom,
// so the lines wrap as they would at 100 % in a narrower window. Editing, selection, input methods
// and caret movement are Qt's own; the view maps mouse, drop and input-method coordinates through
// its transform. Clipboard, drops and the context menu are the view's: subclasses change them
// through the virtual hooks below, as they would on a QTextEdit.

#include "platform/base/clock.h"

#include <QGraphicsView>
#include <QKeySequence>
#include <QPointer>
#include <QTextCursor>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class QGraphicsTextItem;
class QTextDocument;

class ZoomTextView : public QGraphicsView
{
    Q_OBJECT
public:
    /// Zoom values the view accepts; anything else (or not finite) is brought into this range.
    static constexpr double MinimumZoom = 0.25;
    static constexpr double MaximumZoom = 2.0;
    /// The delay after the last pinch step before the view settles.
    static constexpr int ReloadDelayMs = 750;

    explicit ZoomTextView(QWidget *parent = nullptr);
    ~ZoomTextView() override;

    [[nodiscard]] QTextDocument *document() const;
    /// Replaces the document; a document whose parent is the view is the view's (deleted when it is
    /// replaced). Without one, an empty document of the view's own.
    void setDocument(QTextDocument *document);
    /// As above, with the caret at `caret` in a document not laid out yet (its page size null): it
    /// stays so until the view lays it out at its width.
    void setDocument(QTextDocument *document, int caret);
    /// Around a wholesale replacement of the text: nothing is laid out in between, and afterwards
    /// the layout starts afresh: what shows first, then the rest of a long text in slices between
    /// the frames of whatever runs meanwhile (the unfold), so that the first key typed finds it done.
    void beginReplacingText();
    void endReplacingText();
    /// Texts longer than this show before they are laid out in full. Every text is laid out
    /// through the slices: left to Qt's own background layout, a few hundred lines with a picture
    /// shown a second time in a new window stopped part way, its scroll range short of its end.
    static constexpr int LongTextLength = 0;
    /// The longest a slice of that layout holds the event loop; a slice ends sooner when another
    /// call on the clock (an animation's frame) falls due.
    static constexpr int LayoutSliceMs = 4;
    /// Lays out the rest of a long text now.
    void finishLayout();
    /// Whether the text is laid out to its end.
    [[nodiscard]] bool isLaidOut() const { return m_layoutFrom < 0; }
    [[nodiscard]] QTextCursor textCursor() const;
    void setTextCursor(const QTextCursor &cursor);
    /// The cursor at a viewport point (nearest position).
    [[nodiscard]] QTextCursor cursorForPosition(const QPoint &viewportPoint) const;
    /// A document rectangle in viewport coordinates.
    [[nodiscard]] QRect viewportRectForDocumentRect(const QRectF &rect) const;
    /// A viewport point in document coordinates.
    [[nodiscard]] QPointF documentPointForViewportPoint(const QPoint &viewportPoint) const;

    void setReadOnly(bool readOnly);
    [[nodiscard]] bool isReadOnly() const;

    /// Space between the view's edges and the text: `width` on the left and right, `height` above
    /// and below.
    void setTextContainerInset(const QSizeF &inset);
    [[nodiscard]] QSizeF textContainerInset() const { return m_inset; }
    /// The width the text wraps to, in document units (inside the inset).
    [[nodiscard]] double textWidth() const;
    /// Whether the view has been given its size: until then its width is Qt's placeholder, which
    /// nothing should be fitted to.
    [[nodiscard]] bool hasGeometry() const { return m_hasGeometry; }

    void setBackgroundColor(const QColor &color);
    [[nodiscard]] QColor backgroundColor() const { return m_background; }

    /// The zoom factor the view keeps (1.0 is 100 %).
    [[nodiscard]] double zoom() const { return m_zoomFactor; }
    void setZoomFactor(double factor) { m_zoomFactor = clampedZoom(factor, 1.0); }
    /// Shows the text at `factor` (the factor kept by zoom() is not changed). A factor that is not
    /// finite or below 0.01 shows 100 %; others are held within MinimumZoom..MaximumZoom.
    void setZoom(double factor);
    /// The scale the view shows now.
    [[nodiscard]] double shownZoom() const { return m_shownZoom; }
    /// A pinch step: the kept factor grows by `magnification`, within the limits; the view settles
    /// ReloadDelayMs after the last step.
    void magnify(double magnification);
    /// Shows the kept factor again.
    void reload();
    /// `value` when it is finite and within the limits after the 0.01 guard, else `fallback` or the
    /// nearest limit.
    [[nodiscard]] static double clampedZoom(double value, double fallback);

    // Editing commands, as on a text edit.
    virtual void copy();
    virtual void cut();
    virtual void paste();
    // Ctrl+B, Ctrl+I and Ctrl+U: toggles bold, italic or underline (QKeySequence::Bold, Italic or Underline).
    void toggleStyle(QKeySequence::StandardKey style);
    void undo();
    void redo();
    void selectAll();

    /// The context menu for a press at a viewport point; the caller owns it.
    [[nodiscard]] virtual QMenu *menuForEvent(const QPoint &viewportPoint);
    /// Adds the zoom items to `menu` (after taking out earlier ones).
    void addZoomItems(QMenu *menu);

    /// Rich-text flavours: what a copy or drag of the selection carries, and what a paste or drop
    /// accepts and inserts.
    [[nodiscard]] virtual QMimeData *createMimeDataFromSelection() const;
    [[nodiscard]] virtual bool canInsertFromMimeData(const QMimeData *source) const;
    virtual void insertFromMimeData(const QMimeData *source);

    /// Starts a drag of the selection (the default runs QDrag::exec); tests replace it.
    void setDragStarter(std::function<void(QMimeData *)> starter) { m_dragStarter = std::move(starter); }

    /// The key used by the zoom menu items and "Set as Default".
    static inline const QString ZoomMenuMark = QStringLiteral("KT_ZoomTextView");

Q_SIGNALS:
    void textChanged();
    /// The slices have laid a long text out to its end.
    void laidOut();
    void documentChanged(QTextDocument *document);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    /// Starts a drag carrying `data` (owned by the drag).
    void startDrag(QMimeData *data);
    /// Treats the press at `point` as the possible start of a drag of the selection; a release
    /// without a drag places the caret there, or keeps the selection when asked.
    void beginPossibleDrag(const QPoint &point, bool keepSelectionOnRelease)
    {
        m_pressInSelection = true;
        m_pressPoint = point;
        m_keepSelectionOnRelease = keepSelectionOnRelease;
    }
    /// Gives the document the text container inset again (after its contents were replaced).
    void applyInset();
    /// The text is about to be laid out again at `width` (document units); nothing is laid out yet.
    virtual void textWidthWillChange(double width) { (void)width; }
    [[nodiscard]] QGraphicsTextItem *textItem() const { return m_item; }
    /// The modifiers a paste looks at: those of the key that asked for it (the keys may be up
    /// before the event is handled), else the live state.
    [[nodiscard]] Qt::KeyboardModifiers pasteModifiers() const;

private:
    void layoutScene();
    [[nodiscard]] double wrapWidth() const;
    void acceptDrag(QDragMoveEvent *event);
    void zoomMenuSelected(int tag);

    QGraphicsScene *m_scene = nullptr;
    QGraphicsTextItem *m_item = nullptr;
    QPointer<QTextDocument> m_ownDocument;
    int m_revision = 0;
    QSizeF m_documentSize;
    bool m_hasGeometry = false;
    QSizeF m_inset{0, 0};
    QColor m_background = Qt::white;
    double m_zoomFactor = 1.0;
    double m_shownZoom = 1.0;
    platform::Timer m_reloadTimer;
    // Where the next slice of the layout starts; -1 when the text is laid out to its end.
    int m_layoutFrom = -1;
    platform::Timer m_layoutTimer;
    void scheduleLayoutSlice();
    void layoutSlice(qint64 budgetNs);
    void sliceLayoutFromStart();
    std::function<void(QMimeData *)> m_dragStarter;
    // A press inside the selection that may become a drag of it.
    bool m_pressInSelection = false;
    QPoint m_pressPoint;
    bool m_keepSelectionOnRelease = false;
    std::optional<Qt::KeyboardModifiers> m_pasteKeyModifiers;
};
