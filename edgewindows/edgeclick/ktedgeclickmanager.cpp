// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/edgeclick/ktedgeclickmanager.h"

#include "edges/brinkersextension.h"
#include "edges/edgewindowslog.h"
#include "platform/screens/screen.h"
#include "platform/windows/compositor.h"
#include "platform/windows/inputregion.h"
#include "platform/windows/pointerstate.h"
#include "platform/windows/updatebatch.h"
#include "platform/windows/windowlevel.h"
#include "settings/settings.h"
#include "themes/theme.h"
#include "themes/thememanager.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

/// The preview gives up following the pointer after this long.
constexpr int kPreviewMs = 10'000;
constexpr double kPreviewAlpha = 0.7;

/// The theme a drag's data calls for: notes take the default character theme, folder items theirs.
Theme *themeForDrag(const QMimeData &data)
{
    ThemeManager &themes = ThemeManager::sharedManager();
    // DragKind::None falls through to the null at the end, which showPreview() takes as the
    // default character theme. dragEnterEvent() turns such a drag away before it asks for a theme.
    switch (EdgeClick::kindForDrag(data)) {
    case EdgeClick::DragKind::Note: return themes.defaultCharacterTheme();
    case EdgeClick::DragKind::FolderItem: return themes.themeForKey(EdgeClick::folderItemThemeKey());
    case EdgeClick::DragKind::None: break;
    }
    return nullptr;
}

} // namespace

EdgeStripArming::EdgeStripArming(QObject *parent)
    : QObject(parent)
{
}

// Signals only when Entered is gained or lost: Idle to Entered emits true, Entered to Armed or
// Idle emits false, and Armed to Idle emits nothing. The new state is stored first, so a slot that
// reads state() sees it.
void EdgeStripArming::setState(State state)
{
    const bool wasPassing = m_state == State::Entered;
    m_state = state;
    if (wasPassing != (state == State::Entered))
        Q_EMIT passThroughChanged(state == State::Entered);
}

void EdgeStripArming::enter(bool buttonHeld)
{
    // Only an idle strip can be entered, so a repeated entry neither restarts the running delay
    // nor disarms an armed strip.
    if (buttonHeld || m_state != State::Idle)
        return;
    if (Settings::shared().notesDisabled())
        return;
    const double delay = Settings::shared().clickDelay();
    // A negative delay counts as zero. When the delay ends, setState() comes before armed(), so
    // the window takes input again before the preview appears.
    m_delay.start(std::max(0.0, delay), [this] {
        setState(State::Armed);
        Q_EMIT armed();
    });
    setState(State::Entered);
}

void EdgeStripArming::exit()
{
    // A delay left running would arm the strip after the pointer had gone.
    m_delay.stop();
    setState(State::Idle);
}

bool EdgeStripArming::click()
{
    // Only an armed strip takes a click, and taking it ends the arming: a second release makes
    // nothing until the strip is entered again and the delay has run.
    if (m_state != State::Armed)
        return false;
    setState(State::Idle);
    return true;
}

EdgeStripPreview::EdgeStripPreview(KTAnchor anchor, Theme *theme)
    : m_anchor(anchor)
    , m_descender(theme ? theme->descenderFor(anchor) : 0.0)
    , m_image(EdgeClick::previewImage(theme, anchor))
{
    setObjectName(QStringLiteral("EdgeStripPreview"));
    setWindowTitle(QStringLiteral("Click to Create"));
    // Its pixels are drawn for the sharpest screen.
    const double scale = std::max(1.0, BrinkersExtension::maximumScaleFactor());
    // All pixels are kept and only the size in points shrinks: an image 96 pixels wide at a scale
    // of 2 gives an m_size width of 48.
    m_image.setDevicePixelRatio(scale);
    m_size = {m_image.width() / scale, m_image.height() / scale};
    setFrame({0, 0, m_size.width, m_size.height});
    // The empty input shape leaves clicks and drags to the strip beneath the tab.
    setInputShape(QRegion());
    setOpaqueShape(platform::InputRegion::fromImageAlpha(m_image));
    setAlphaValue(kPreviewAlpha);
    setLevel(platform::CGWindowLevelForKey(platform::WindowLevelKey::Dragging) + 1);
    setOnAllDesktops(true);
}

void EdgeStripPreview::follow(const platform::Point &pointer)
{
    const platform::Point origin = EdgeClick::previewOrigin(m_anchor, pointer, m_size, m_descender);
    setFrame({origin, m_size});
}

void EdgeStripPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source replaces the pixels instead of blending, so the clear parts of the image stay clear
    // when the tab is painted again.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, m_size.width, m_size.height), m_image);
}

EdgeStripWindow::EdgeStripWindow(KTEdgeClickManager &manager, const EdgeClick::Strip &strip)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::BypassWindowManagerHint)
    , m_manager(manager)
    , m_strip(strip)
{
    // Invisible: nothing is drawn, and a compositor shows what lies below.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAcceptDrops(true);
    setObjectName(QStringLiteral("EdgeStrip-%1").arg(strip.anchor));
    // Named apart from the notes' windows, which carry the application's name.
    setWindowTitle(QStringLiteral("Click to Create"));
    // The strip's rectangle has y up and Qt's has y down, hence the conversion. toAlignedRect()
    // rounds outwards, so a fractional strip grows rather than thins: 1.5 to 3.5 becomes 1 to 4.
    setGeometry(platform::Screen::toQtGlobal(strip.rect).toAlignedRect());
    connect(&m_arming, &EdgeStripArming::passThroughChanged, this, &EdgeStripWindow::setPassThrough);
    // A dormant strip surfaces before the preview is made, so the copy of what lies below is taken
    // without this preview in it.
    connect(&m_arming, &EdgeStripArming::armed, this, [this] {
        if (m_dormant)
            surface(true);
        showPreview();
    });
}

void EdgeStripWindow::showPreview(Theme *theme)
{
    // Starting from nothing lets a second call change the theme and begin the ten seconds again,
    // with a single preview per strip.
    closePreview();
    if (!theme)
        theme = ThemeManager::sharedManager().defaultCharacterTheme();
    {
        // The tab is placed at the pointer before it is ordered to the front, as its constructor
        // leaves it at the origin.
        const platform::UpdateBatch batch;
        m_preview = std::make_unique<EdgeStripPreview>(m_strip.anchor, theme);
        m_preview->follow(platform::PointerState::location());
        m_preview->orderFront();
    }
    // Only the preview ends here. The arming is left alone, so a strip whose preview has timed out
    // still takes a click.
    m_previewEnd.start(kPreviewMs / 1000.0, [this] { closePreview(); });
    m_previewWatch = std::make_unique<platform::PointerMonitor>([this] { movePreview(); });
}

void EdgeStripWindow::closePreview()
{
    m_previewEnd.stop();
    m_previewWatch.reset();
    m_preview.reset();
}

void EdgeStripWindow::movePreview()
{
    if (m_preview)
        m_preview->follow(platform::PointerState::location());
}

bool EdgeStripWindow::contains(const platform::Point &pointer) const
{
    // The strip is 2 points thick: a point of slack keeps a pointer resting on the edge inside.
    const platform::Rect &r = m_strip.rect;
    // The bounds are inclusive: a strip from x = 0 with a width of 2 holds pointers from -1 to 3.
    return pointer.x >= r.x() - 1 && pointer.x <= r.x() + r.width() + 1 && pointer.y >= r.y() - 1 &&
           pointer.y <= r.y() + r.height() + 1;
}

void EdgeStripWindow::setDormant(bool dormant)
{
    // updateDormancy() calls this for every strip on each change, and a strip already in the
    // wanted state must keep its arming and preview.
    if (m_dormant == dormant)
        return;
    // Back to idle first, so that the input passes back to the strip.
    m_arming.exit();
    // Set only after exit(), because setPassThrough() ignores changes on a dormant strip: the
    // other way round, the window would keep its input-transparent flag and its pointer watch.
    m_dormant = dormant;
    m_draggedTo = false;
    closePreview();
    m_below = QPixmap();
    setVisible(!dormant);
}

void EdgeStripWindow::surface(bool shown)
{
    if (!shown) {
        hide();
        m_below = QPixmap();
        return;
    }
    // A strip already on the screen would copy itself instead of what lies below.
    if (isVisible())
        return;
    const QRect area = geometry();
    // grabWindow() counts from the screen's own corner, so the global position is shifted: on a
    // screen at (1920, 0), a strip at (1920, 5) is grabbed from (0, 5). If no screen is found,
    // m_below stays null and paintEvent() draws nothing.
    if (QScreen *screen = QGuiApplication::screenAt(area.center())) {
        const QRect on = area.translated(-screen->geometry().topLeft());
        m_below = screen->grabWindow(0, on.x(), on.y(), on.width(), on.height());
    }
    show();
    raise();
}

void EdgeStripWindow::watchPointer(const platform::Point &pointer, Qt::MouseButtons buttons)
{
    if (!m_dormant)
        return;
    const bool inside = contains(pointer);
    const bool held = buttons != Qt::NoButton;
    // Two cases end here: the pointer left the strip, or it is still inside but the button of a
    // drag was let go. In the second the strip hides, and the next pointer change inside it can
    // start the arming.
    if (!inside || (m_draggedTo && !held)) {
        // Gone, or the drag over the strip ended (dropped or given up).
        const bool wasDragged = m_draggedTo;
        m_draggedTo = false;
        if (!inside && m_arming.state() != EdgeStripArming::State::Idle)
            m_arming.exit();
        if (!inside || wasDragged) {
            if (m_arming.state() != EdgeStripArming::State::Armed) {
                closePreview();
                surface(false);
            }
        }
        return;
    }
    // The delay is running, the strip is armed, or a drag is already being served: more pointer
    // moves inside change nothing.
    if (m_arming.state() != EdgeStripArming::State::Idle || m_draggedTo)
        return;
    if (held) {
        // Something is dragged to the edge: the strip must be there for the drag to find it.
        m_draggedTo = true;
        surface(true);
        return;
    }
    m_arming.enter(false);
    // enter() leaves the state at Idle when notes are disabled, and then the hidden tabs stay
    // hidden.
    if (m_arming.state() != EdgeStripArming::State::Idle && Settings::shared().autoHide())
        m_manager.unhideDocuments();
}

void EdgeStripWindow::paintEvent(QPaintEvent *)
{
    if (m_dormant && !m_below.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(rect(), m_below);
    }
}

void EdgeStripWindow::setPassThrough(bool passThrough)
{
    // A dormant strip is off the screen while the delay runs, so clicks reach what lies below
    // anyway, and the manager's watch notices the pointer leaving.
    if (m_dormant)
        return;
    // windowHandle() is null until the native window exists.
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, passThrough);
    if (passThrough)
        m_passThroughWatch = std::make_unique<platform::PointerMonitor>([this] { checkPointerLeft(); });
    else
        m_passThroughWatch.reset();
}

void EdgeStripWindow::checkPointerLeft()
{
    if (!contains(platform::PointerState::location()))
        m_arming.exit();
}

void EdgeStripWindow::enterEvent(QEnterEvent *event)
{
    // Dormant strips are entered through the manager's pointer watch.
    if (m_dormant)
        return QWidget::enterEvent(event);
    // A held button keeps the strip from arming, yet with auto-hide on the tabs are still brought
    // back below.
    m_arming.enter(QGuiApplication::mouseButtons() != Qt::NoButton);
    if (Settings::shared().autoHide())
        m_manager.unhideDocuments();
    QWidget::enterEvent(event);
}

void EdgeStripWindow::leaveEvent(QEvent *event)
{
    // While clicks pass through, leaving is what the pointer watch sees, not the window.
    if (!m_dormant && m_arming.state() != EdgeStripArming::State::Entered) {
        m_arming.exit();
        closePreview();
    }
    QWidget::leaveEvent(event);
}

void EdgeStripWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // click() has already set the strip back to idle when the manager hears of it. The preview,
    // and a dormant strip itself, go first, so neither is in the way of what the delegate shows.
    if (m_arming.click()) {
        closePreview();
        if (m_dormant)
            surface(false);
        m_manager.edgeClicked(m_strip.anchor);
    }
    QWidget::mouseReleaseEvent(event);
}

void EdgeStripWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Refused data gets no preview and leaves hidden tabs alone.
    if (!event->mimeData() || EdgeClick::kindForDrag(*event->mimeData()) == EdgeClick::DragKind::None) {
        event->ignore();
        return;
    }
    showPreview(themeForDrag(*event->mimeData()));
    m_manager.unhideDocuments();
    // Copy is forced whatever the source proposes: after a move, the source could delete its own
    // data.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void EdgeStripWindow::dragLeaveEvent(QDragLeaveEvent *event)
{
    closePreview();
    QWidget::dragLeaveEvent(event);
}

void EdgeStripWindow::dragMoveEvent(QDragMoveEvent *event)
{
    // Qt asks again on each move, so the same test as on entry is repeated to keep the answer the
    // same.
    if (event->mimeData() && EdgeClick::kindForDrag(*event->mimeData()) != EdgeClick::DragKind::None) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void EdgeStripWindow::dropEvent(QDropEvent *event)
{
    closePreview();
    const QMimeData *data = event->mimeData();
    const QList<KTEdgeContents> items = data ? EdgeClick::contentsForDrop(*data) : QList<KTEdgeContents>{};
    if (items.isEmpty()) {
        qCDebug(lcEdgeWindows) << "a drop with nothing to make" << (data ? data->formats() : QStringList());
        event->ignore();
        return;
    }
    // One key serves the whole drop: three dropped folders give three items with the folder-item
    // key, while a note gets an empty key, meaning the default character theme.
    const bool folders = EdgeClick::kindForDrag(*data) == EdgeClick::DragKind::FolderItem;
    m_manager.dropped(m_strip.anchor, items, folders ? EdgeClick::folderItemThemeKey() : QString());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

KTEdgeClickManager::KTEdgeClickManager(Delegate delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(std::move(delegate))
{
    // Copied into the screenAdded handler too, so a screen plugged in later is watched like those
    // present at the start.
    const auto watch = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &KTEdgeClickManager::screensChanged);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
        watch(screen);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &KTEdgeClickManager::screensChanged);
    platform::Compositor::onChange(this, [this](bool) { updateDormancy(); });
    screenUpdated();
}

void KTEdgeClickManager::screensChanged()
{
    // Screens change in bursts (a monitor plugged in moves the others): one update when they settle.
    m_screenChange.start(0.2, [this] { screenUpdated(); });
}

void KTEdgeClickManager::updateDormancy()
{
    // Run after each rebuild and whenever the compositor starts or stops. One pointer watch serves
    // all dormant strips, and it goes away when there are none.
    const bool dormant = !platform::Compositor::isRunning();
    for (const auto &strip : m_strips)
        strip->setDormant(dormant);
    if (dormant && !m_strips.empty()) {
        if (!m_pointerWatch)
            m_pointerWatch = std::make_unique<platform::PointerMonitor>([this] { watchPointer(); });
        // The pointer may rest on an edge of the new strips already.
        m_pointerWatch->checkSoon();
    } else {
        m_pointerWatch.reset();
    }
}

void KTEdgeClickManager::watchPointer()
{
    const platform::Point pointer = platform::PointerState::location();
    const Qt::MouseButtons buttons = platform::PointerState::buttons();
    for (const auto &strip : m_strips)
        strip->watchPointer(pointer, buttons);
}

KTEdgeClickManager::~KTEdgeClickManager() = default;

void KTEdgeClickManager::screenUpdated()
{
    // The old strips go with their timers.
    m_strips.clear();
    const QList<platform::Screen> screens = platform::Screen::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // The index in this list is also the number the masks are stored under, so the edge
        // chooser must count screens the same way. A first screen with mask 3 gets a left and a
        // right strip.
        for (const EdgeClick::Strip &strip : EdgeClick::stripsForScreen(screens[i].frame(), EdgeClick::edgeMaskForScreen(i))) {
            m_strips.push_back(std::make_unique<EdgeStripWindow>(*this, strip));
            // Without a compositor the strip would flash black before it goes dormant.
            if (platform::Compositor::isRunning())
                m_strips.back()->show();
        }
    }
    updateDormancy();
}

QList<EdgeStripWindow *> KTEdgeClickManager::strips() const
{
    // The manager keeps ownership: these pointers dangle after the next screenUpdated().
    QList<EdgeStripWindow *> list;
    for (const auto &strip : m_strips)
        list << strip.get();
    return list;
}

void KTEdgeClickManager::edgeClicked(KTAnchor anchor)
{
    if (m_delegate.edgeClicked)
        m_delegate.edgeClicked(anchor, {}, QString());
}

void KTEdgeClickManager::dropped(KTAnchor anchor, const QList<KTEdgeContents> &items, const QString &themeKey)
{
    qCDebug(lcEdgeWindows).noquote() << QStringLiteral("drop on edge %1: %2 item(s)").arg(anchor).arg(items.size());
    // The lambda holds copies, because the strip and its drag data may be gone when it runs. With
    // `this` as the context, Qt discards the call if the manager is destroyed first. The items are
    // handed over one by one, in their order.
    QMetaObject::invokeMethod(
        this,
        [this, anchor, items, themeKey] {
            for (const KTEdgeContents &contents : items)
                if (m_delegate.edgeClicked)
                    m_delegate.edgeClicked(anchor, contents, themeKey);
        },
        Qt::QueuedConnection);
}

void KTEdgeClickManager::unhideDocuments() const
{
    if (m_delegate.unhideDocuments)
        m_delegate.unhideDocuments();
}
