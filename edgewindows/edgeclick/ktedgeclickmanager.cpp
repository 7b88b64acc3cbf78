// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/edgeclick/ktedgeclickmanager.h"

#include "edgewindows/base/edgewindowslog.h"
#include "platform/data/userdefaults.h"
#include "platform/screens/screen.h"
#include "preferences/base/userdefaultskeys.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int kPollMs = 50;

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

} // namespace

EdgeStripArming::EdgeStripArming(QObject *parent)
    : QObject(parent)
{
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, [this] {
        setState(State::Armed);
        Q_EMIT armed();
    });
}

void EdgeStripArming::setState(State state)
{
    const bool wasPassing = m_state == State::Entered;
    m_state = state;
    if (wasPassing != (state == State::Entered))
        Q_EMIT passThroughChanged(state == State::Entered);
}

void EdgeStripArming::enter(bool buttonHeld)
{
    if (buttonHeld || m_state != State::Idle)
        return;
    if (defaults().boolForKey(QStringLiteral("KTDisableNotes")))
        return;
    const double delay = UserDefaultsKeys::floatValue(defaults(), QStringLiteral("KTClickDelay"));
    m_delay.start(int(std::max(0.0, delay) * 1000));
    setState(State::Entered);
}

void EdgeStripArming::exit()
{
    m_delay.stop();
    setState(State::Idle);
}

bool EdgeStripArming::click()
{
    if (m_state != State::Armed)
        return false;
    setState(State::Idle);
    return true;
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
    setGeometry(platform::Screen::toQtGlobal(strip.rect).toAlignedRect());
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &EdgeStripWindow::pollPointer);
    connect(&m_arming, &EdgeStripArming::passThroughChanged, this, &EdgeStripWindow::setPassThrough);
}

void EdgeStripWindow::setPassThrough(bool passThrough)
{
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, passThrough);
    if (passThrough)
        m_poll.start();
    else
        m_poll.stop();
}

void EdgeStripWindow::pollPointer()
{
    // The strip is 2 points thick: a point of slack keeps a pointer resting on the edge inside.
    if (!geometry().adjusted(-1, -1, 1, 1).contains(QCursor::pos()))
        m_arming.exit();
}

void EdgeStripWindow::enterEvent(QEnterEvent *event)
{
    m_arming.enter(QGuiApplication::mouseButtons() != Qt::NoButton);
    if (defaults().boolForKey(QStringLiteral("KTAutoHide")))
        m_manager.unhideDocuments();
    QWidget::enterEvent(event);
}

void EdgeStripWindow::leaveEvent(QEvent *event)
{
    // While clicks pass through, leaving is what the pointer watch sees, not the window.
    if (m_arming.state() != EdgeStripArming::State::Entered)
        m_arming.exit();
    QWidget::leaveEvent(event);
}

void EdgeStripWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_arming.click())
        m_manager.edgeClicked(m_strip.anchor);
    QWidget::mouseReleaseEvent(event);
}

void EdgeStripWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData() || EdgeClick::kindForDrag(*event->mimeData()) == EdgeClick::DragKind::None) {
        event->ignore();
        return;
    }
    m_manager.unhideDocuments();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void EdgeStripWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && EdgeClick::kindForDrag(*event->mimeData()) != EdgeClick::DragKind::None) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void EdgeStripWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    const QList<KTEdgeContents> items = data ? EdgeClick::contentsForDrop(*data) : QList<KTEdgeContents>{};
    if (items.isEmpty()) {
        qCDebug(lcEdgeWindows) << "a drop with nothing to make" << (data ? data->formats() : QStringList());
        event->ignore();
        return;
    }
    const bool folders = EdgeClick::kindForDrag(*data) == EdgeClick::DragKind::FolderItem;
    m_manager.dropped(m_strip.anchor, items, folders ? EdgeClick::folderItemThemeKey() : QString());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

KTEdgeClickManager::KTEdgeClickManager(Delegate delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(std::move(delegate))
{
    m_screenChange.setSingleShot(true);
    m_screenChange.setInterval(200);
    connect(&m_screenChange, &QTimer::timeout, this, &KTEdgeClickManager::screenUpdated);
    const auto watch = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, &m_screenChange, qOverload<>(&QTimer::start));
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
        watch(screen);
        m_screenChange.start();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, &m_screenChange, qOverload<>(&QTimer::start));
    screenUpdated();
}

KTEdgeClickManager::~KTEdgeClickManager() = default;

void KTEdgeClickManager::screenUpdated()
{
    // The old strips go with their timers.
    m_strips.clear();
    const QList<platform::Screen> screens = platform::Screen::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        for (const EdgeClick::Strip &strip : EdgeClick::stripsForScreen(screens[i].frame(), EdgeClick::edgeMaskForScreen(i))) {
            m_strips.push_back(std::make_unique<EdgeStripWindow>(*this, strip));
            m_strips.back()->show();
        }
    }
}

QList<EdgeStripWindow *> KTEdgeClickManager::strips() const
{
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
