// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/zoomtextview.h"

#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ZoomTags[] = {25, 50, 75, 100, 125, 150, 200};
constexpr int SetAsDefaultTag = -1;
// One notch of a mouse wheel (120 eighths of a degree) with Ctrl held changes the zoom by this.
constexpr double WheelStep = 0.1;

// QGraphicsTextItem outlines itself with a dashed frame while it has focus or is selected: a note's
// text is the whole view, so that frame is noise around the first line.
class NoteTextItem final : public QGraphicsTextItem
{
public:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        QStyleOptionGraphicsItem plain(*option);
        plain.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
        QGraphicsTextItem::paint(painter, &plain, widget);
    }
};

} // namespace

ZoomTextView::ZoomTextView(QWidget *parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
    , m_item(new NoteTextItem)
{
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->addItem(m_item);
    setScene(m_scene);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    m_item->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_item->setAcceptDrops(false);
    m_item->setFocus();

    setDocument(new QTextDocument(this));
    setBackgroundColor(m_background);

    // Views made in code start like views from an interface file: at the default factor.
    const double stored = Settings::shared().defaults().doubleForKey(DefaultZoomKey);
    m_zoomFactor = stored == 0 ? 1.0 : clampedZoom(stored, 1.0);
    setZoom(m_zoomFactor);
}

ZoomTextView::~ZoomTextView() = default;

QTextDocument *ZoomTextView::document() const { return m_item->document(); }

void ZoomTextView::setDocument(QTextDocument *document) { setDocument(document, -1); }

void ZoomTextView::setDocument(QTextDocument *document, int caret)
{
    if (!document)
        document = new QTextDocument(this);
    QTextDocument *old = m_item->document();
    if (document == old)
        return;
    if (old) {
        disconnect(old, nullptr, this, nullptr);
        disconnect(old->documentLayout(), nullptr, this, nullptr);
    }
    m_item->setDocument(document);
    document->setDocumentMargin(0);
    document->documentLayout()->installEventFilter(this);
    // Layout-only changes (spelling marks, pictures refitted) also report a content change; only
    // edits count as changed text.
    m_revision = document->revision();
    connect(document, &QTextDocument::contentsChanged, this, [this, document] {
        if (document->revision() == m_revision)
            return;
        m_revision = document->revision();
        Q_EMIT textChanged();
    });
    // The layout works through a long text in steps: the scene follows the size it reports.
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF &size) {
                m_documentSize = size;
                layoutScene();
            });
    if (old && old == m_ownDocument)
        old->deleteLater();
    if (document->parent() == this)
        m_ownDocument = document;
    if (caret >= 0) {
        // Placed while the document has no page size: later it would be laid out up to the caret.
        QTextCursor cursor(document);
        cursor.setPosition(std::clamp(caret, 0, std::max(0, document->characterCount() - 1)));
        m_item->setTextCursor(cursor);
    }
    layoutScene();
    Q_EMIT documentChanged(document);
}

void ZoomTextView::beginReplacingText()
{
    // A document without a page size is not laid out.
    document()->setPageSize(QSizeF(0, 0));
}

void ZoomTextView::endReplacingText()
{
    document()->setDocumentMargin(0);
    const double width = wrapWidth();
    textWidthWillChange(width);
    m_item->setTextWidth(width);
    layoutScene();
    sliceLayoutFromStart();
    viewport()->update();
}

void ZoomTextView::sliceLayoutFromStart()
{
    // A long text shows after laying out its first lines; the rest follows in slices.
    m_layoutFrom = document()->characterCount() > LongTextLength ? 0 : -1;
    if (m_layoutFrom >= 0)
        scheduleLayoutSlice();
    else
        m_layoutTimer.stop();
}

void ZoomTextView::scheduleLayoutSlice()
{
    // A slice on each turn of the event loop, between the frames and events.
    m_layoutTimer.start(0, [this] {
        layoutSlice(qint64(LayoutSliceMs) * 1000000);
        if (m_layoutFrom >= 0)
            scheduleLayoutSlice();
    });
}

void ZoomTextView::finishLayout() { layoutSlice(-1); }

void ZoomTextView::layoutSlice(qint64 budgetNs)
{
    QTextDocument *doc = document();
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = m_layoutFrom >= 0 ? doc->findBlock(m_layoutFrom) : QTextBlock();
    // Qt's own background layout doubles its steps up to 200,000 characters (a third of a second
    // each, long after the first frame); a change marked where this layout stands keeps them small.
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const platform::Clock &time = platform::Clock::current();
    // At least one block a slice; a frame that falls due meanwhile ends the slice after it.
    bool first = true;
    while (block.isValid()
           && (budgetNs < 0 || first || (clock.nsecsElapsed() < budgetNs && time.timeUntilNextCall() > 0))) {
        (void)layout->blockBoundingRect(block); // lays the text out through this block
        block = block.next();
        first = false;
    }
    m_layoutFrom = block.isValid() ? block.position() : -1;
    if (m_layoutFrom < 0) {
        m_layoutTimer.stop();
        Q_EMIT laidOut();
    }
}

QTextCursor ZoomTextView::textCursor() const { return m_item->textCursor(); }

void ZoomTextView::setTextCursor(const QTextCursor &cursor)
{
    m_item->setTextCursor(cursor);
    // The caret's line comes into view, not its whole paragraph: a paragraph taller than the view
    // (a picture before it is fitted) would scroll its end into view.
    QRectF r = document()->documentLayout()->blockBoundingRect(cursor.block());
    if (const QTextLayout *layout = cursor.block().layout()) {
        const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
        if (line.isValid())
            r = QRectF(r.left() + line.x(), r.top() + line.y(), std::max(1.0, line.naturalTextWidth()), line.height());
    }
    ensureVisible(m_item->mapRectToScene(r), 0, 0);
}

QPointF ZoomTextView::documentPointForViewportPoint(const QPoint &viewportPoint) const
{
    return m_item->mapFromScene(mapToScene(viewportPoint));
}

QTextCursor ZoomTextView::cursorForPosition(const QPoint &viewportPoint) const
{
    const int position
        = document()->documentLayout()->hitTest(documentPointForViewportPoint(viewportPoint), Qt::FuzzyHit);
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(position, 0, std::max(0, document()->characterCount() - 1)));
    return cursor;
}

QRect ZoomTextView::viewportRectForDocumentRect(const QRectF &rect) const
{
    return mapFromScene(m_item->mapRectToScene(rect)).boundingRect();
}

void ZoomTextView::setReadOnly(bool readOnly)
{
    m_item->setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                             : Qt::TextEditorInteraction);
    setAcceptDrops(!readOnly);
}

bool ZoomTextView::isReadOnly() const { return !(m_item->textInteractionFlags() & Qt::TextEditable); }

void ZoomTextView::setTextContainerInset(const QSizeF &inset)
{
    m_inset = inset;
    applyInset();
}

void ZoomTextView::applyInset()
{
    // The inset is the text item's place in the scene, not a margin of the document: a document
    // with frame margins is laid out in full at once, one without in steps.
    m_item->setPos(m_inset.width(), m_inset.height());
    layoutScene();
}

double ZoomTextView::textWidth() const { return m_item->textWidth(); }

double ZoomTextView::wrapWidth() const
{
    return std::max(1.0, viewport()->width() / m_shownZoom - 2 * m_inset.width());
}

void ZoomTextView::setBackgroundColor(const QColor &color)
{
    m_background = color.isValid() ? color : QColor(Qt::white);
    setBackgroundBrush(m_background);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, m_background);
    viewport()->setPalette(p);
}

double ZoomTextView::clampedZoom(double value, double fallback)
{
    if (!std::isfinite(value) || value < 0.01)
        return fallback;
    return std::clamp(value, MinimumZoom, MaximumZoom);
}

void ZoomTextView::setZoom(double factor)
{
    // A factor far outside the menu's range is a damaged setting: show the text at 100 %.
    const double s = factor > 200 ? 1.0 : clampedZoom(factor, 1.0);
    // Keep the first visible character at the top while the lines rewrap.
    const int firstVisible = cursorForPosition(QPoint(0, 0)).position();
    m_shownZoom = s;
    setTransform(QTransform::fromScale(s, s));
    layoutScene();
    if (firstVisible > 0) {
        const QTextBlock block = document()->findBlock(firstVisible);
        const QRectF r = document()->documentLayout()->blockBoundingRect(block);
        verticalScrollBar()->setValue(int(std::floor(r.top() * s)));
    }
}

void ZoomTextView::magnify(double magnification)
{
    if (!std::isfinite(magnification))
        return;
    m_reloadTimer.start(ReloadDelayMs / 1000.0, [this] { reload(); });
    m_zoomFactor = std::min(MaximumZoom, std::max(MinimumZoom, m_zoomFactor + magnification));
    m_shownZoom = m_zoomFactor;
    setTransform(QTransform::fromScale(m_zoomFactor, m_zoomFactor));
    layoutScene();
}

void ZoomTextView::reload() { setZoom(m_zoomFactor); }

void ZoomTextView::layoutScene()
{
    const double s = m_shownZoom;
    const double width = wrapWidth();
    if (m_item->textWidth() != width) {
        textWidthWillChange(width);
        m_item->setTextWidth(width);
        // Laid out anew at that width, again in slices.
        sliceLayoutFromStart();
    }
    const double height = std::max(m_documentSize.height() + 2 * m_inset.height(), viewport()->height() / s);
    m_scene->setSceneRect(0, 0, width + 2 * m_inset.width(), height);
}

void ZoomTextView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    m_hasGeometry = true;
    layoutScene();
}

void ZoomTextView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0)
            magnify(notches * WheelStep);
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

bool ZoomTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnify(gesture->value());
            event->accept();
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

void ZoomTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        if (!isReadOnly())
            cut();
    } else if (event->matches(QKeySequence::Paste)
               || (event->key() == Qt::Key_V && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))) {
        if (!isReadOnly()) {
            m_pasteKeyModifiers = event->modifiers();
            paste();
            m_pasteKeyModifiers.reset();
        }
    } else if (event->matches(QKeySequence::Bold) || event->matches(QKeySequence::Italic)
               || event->matches(QKeySequence::Underline)) {
        if (!isReadOnly())
            toggleStyle(event->matches(QKeySequence::Bold) ? QKeySequence::Bold
                        : event->matches(QKeySequence::Italic) ? QKeySequence::Italic
                                                               : QKeySequence::Underline);
    } else {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The selection (or, with none, what is typed next) turns bold, italic or underlined, or back when
// the format at the cursor has it already, as word processors do.
void ZoomTextView::toggleStyle(QKeySequence::StandardKey style)
{
    QTextCursor c = textCursor();
    // A selection's own format is that of its last character, whichever way it was made.
    QTextCursor probe = c;
    if (c.hasSelection())
        probe.setPosition(c.selectionEnd());
    const QTextCharFormat current = probe.charFormat();
    QTextCharFormat change;
    if (style == QKeySequence::Bold)
        change.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    else if (style == QKeySequence::Italic)
        change.setFontItalic(!current.fontItalic());
    else
        change.setFontUnderline(!current.fontUnderline());
    c.mergeCharFormat(change);
    setTextCursor(c);
}

void ZoomTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressInSelection = false;
    // A click in the text gives it the keyboard, also in a window the window manager does not
    // focus on a click (the note's own windows). Qt counts a tool window as active whenever any
    // window of the program is, so the focus window is asked.
    if (QWidget *top = window(); top && top->windowHandle() && QGuiApplication::focusWindow() != top->windowHandle()
                                 && !isReadOnly())
        top->activateWindow();
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        const QTextCursor cursor = textCursor();
        const QPointF docPoint = documentPointForViewportPoint(p);
        const int exact = document()->documentLayout()->hitTest(docPoint, Qt::ExactHit);
        if (cursor.hasSelection() && exact >= cursor.selectionStart() && exact < cursor.selectionEnd()
            && !(event->modifiers() & Qt::ShiftModifier)) {
            beginPossibleDrag(p, false);
            event->accept();
            return;
        }
        if (!m_item->boundingRect().contains(docPoint)) {
            // Below the last line: the caret goes to the nearest place and the text keeps the focus.
            QTextCursor c = cursorForPosition(p);
            if (event->modifiers() & Qt::ShiftModifier) {
                QTextCursor extended = cursor;
                extended.setPosition(c.position(), QTextCursor::KeepAnchor);
                c = extended;
            }
            setTextCursor(c);
            m_item->setFocus();
            event->accept();
            return;
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void ZoomTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressInSelection) {
        if ((event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressInSelection = false;
            startDrag(createMimeDataFromSelection());
        }
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void ZoomTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressInSelection) {
        m_pressInSelection = false;
        if (!m_keepSelectionOnRelease)
            setTextCursor(cursorForPosition(event->position().toPoint()));
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void ZoomTextView::startDrag(QMimeData *data)
{
    if (!data)
        return;
    if (m_dragStarter) {
        m_dragStarter(data);
        return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(isReadOnly() ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void ZoomTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuForEvent(event->pos());
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

QMenu *ZoomTextView::menuForEvent(const QPoint &viewportPoint)
{
    Q_UNUSED(viewportPoint);
    auto *menu = new QMenu(this);
    const bool editable = !isReadOnly();
    const bool selection = textCursor().hasSelection();
    menu->addAction(tr("Undo"), this, &ZoomTextView::undo)->setEnabled(editable && document()->isUndoAvailable());
    menu->addAction(tr("Redo"), this, &ZoomTextView::redo)->setEnabled(editable && document()->isRedoAvailable());
    menu->addSeparator();
    menu->addAction(tr("Cut"), this, &ZoomTextView::cut)->setEnabled(editable && selection);
    menu->addAction(tr("Copy"), this, &ZoomTextView::copy)->setEnabled(selection);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    menu->addAction(tr("Paste"), this, &ZoomTextView::paste)->setEnabled(editable && clip && canInsertFromMimeData(clip));
    menu->addAction(tr("Select All"), this, &ZoomTextView::selectAll);
    addZoomItems(menu);
    return menu;
}

void ZoomTextView::addZoomItems(QMenu *menu)
{
    const QList<QAction *> actions = menu->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        if ((*it)->data().toString() == ZoomMenuMark) {
            menu->removeAction(*it);
            delete *it;
        }
    }
    QAction *separator = menu->addSeparator();
    separator->setData(ZoomMenuMark);
    QMenu *zoomMenu = menu->addMenu(platform::Bundle::main().localizedString(QStringLiteral("Zoom")));
    zoomMenu->menuAction()->setData(ZoomMenuMark);
    for (int tag : ZoomTags) {
        QAction *a = zoomMenu->addAction(QStringLiteral("%1%").arg(tag));
        a->setCheckable(true);
        a->setChecked(m_zoomFactor * 100 == tag);
        connect(a, &QAction::triggered, this, [this, tag] { zoomMenuSelected(tag); });
    }
    zoomMenu->addSeparator();
    connect(zoomMenu->addAction(platform::Bundle::main().localizedString(QStringLiteral("Set as Default"))), &QAction::triggered, this,
            [this] { zoomMenuSelected(SetAsDefaultTag); });
}

void ZoomTextView::zoomMenuSelected(int tag)
{
    if (tag > 0) {
        m_zoomFactor = double(float(tag)) / 100.0;
        setZoom(m_zoomFactor);
    } else if (tag == SetAsDefaultTag) {
        Settings::shared().defaults().setDouble(double(float(m_zoomFactor)), DefaultZoomKey);
    }
}

void ZoomTextView::copy()
{
    if (!textCursor().hasSelection())
        return;
    if (QMimeData *data = createMimeDataFromSelection())
        QGuiApplication::clipboard()->setMimeData(data);
}

void ZoomTextView::cut()
{
    if (!textCursor().hasSelection())
        return;
    copy();
    QTextCursor c = textCursor();
    c.removeSelectedText();
    setTextCursor(c);
}

Qt::KeyboardModifiers ZoomTextView::pasteModifiers() const
{
    return m_pasteKeyModifiers ? *m_pasteKeyModifiers : QGuiApplication::queryKeyboardModifiers();
}

void ZoomTextView::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data && canInsertFromMimeData(data))
        insertFromMimeData(data);
}

void ZoomTextView::undo()
{
    QTextCursor c = textCursor();
    document()->undo(&c);
    setTextCursor(c);
}

void ZoomTextView::redo()
{
    QTextCursor c = textCursor();
    document()->redo(&c);
    setTextCursor(c);
}

void ZoomTextView::selectAll()
{
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    m_item->setTextCursor(c);
}

QMimeData *ZoomTextView::createMimeDataFromSelection() const
{
    const QTextDocumentFragment fragment = textCursor().selection();
    auto *data = new QMimeData;
    data->setText(fragment.toPlainText());
    data->setHtml(fragment.toHtml());
    return data;
}

bool ZoomTextView::canInsertFromMimeData(const QMimeData *source) const { return source && source->hasText(); }

void ZoomTextView::insertFromMimeData(const QMimeData *source)
{
    QTextCursor c = textCursor();
    c.insertText(source->text());
    setTextCursor(c);
}

void ZoomTextView::dragEnterEvent(QDragEnterEvent *event) { acceptDrag(event); }

void ZoomTextView::dragMoveEvent(QDragMoveEvent *event) { acceptDrag(event); }

void ZoomTextView::acceptDrag(QDragMoveEvent *event)
{
    if (isReadOnly() || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    // What comes from elsewhere is copied: a "move" would have the source delete its original.
    if (event->source() != this && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else if (event->source() == this) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ZoomTextView::dragLeaveEvent(QDragLeaveEvent *event) { event->accept(); }

void ZoomTextView::dropEvent(QDropEvent *event)
{
    if (isReadOnly() || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    QTextCursor moved = textCursor();
    const QTextCursor at = cursorForPosition(event->position().toPoint());
    const bool fromHere = event->source() == this && moved.hasSelection();
    if (fromHere && at.position() >= moved.selectionStart() && at.position() <= moved.selectionEnd()) {
        event->ignore();
        return;
    }
    // A move inside the note is one undo step: the insertion and the removal of the original.
    QTextCursor block(document());
    block.beginEditBlock();
    setTextCursor(at);
    insertFromMimeData(event->mimeData());
    const bool move = fromHere && event->dropAction() == Qt::MoveAction;
    if (move)
        moved.removeSelectedText();
    block.endEditBlock();
    // A move inside the note is done here; the drag's source removes nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_item->setFocus();
}

bool ZoomTextView::eventFilter(QObject *watched, QEvent *event)
{
    // While the slices lay a long text out, Qt's own background layout rests: its steps double up
    // to 200,000 characters, a third of a second each, which would stop the unfold's frames and
    // the keys typed after it. Its size report waits for the end as well.
    if (event->type() == QEvent::Timer && m_layoutFrom >= 0 && watched == document()->documentLayout())
        return true;
    return QGraphicsView::eventFilter(watched, event);
}

void ZoomTextView::focusInEvent(QFocusEvent *event)
{
    QGraphicsView::focusInEvent(event);
    m_item->setFocus();
}
