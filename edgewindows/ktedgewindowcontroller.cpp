// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/ktedgewindowcontroller.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "edgewindows/edgewindowpreferences.h"
#include "edgewindows/ktwindowcontent.h"
#include "edgewindows/base/edgewindowslog.h"
#include "platform/screens/screenchanges.h"
#include "platform/data/userdefaults.h"
#include "platform/windows/pointerstate.h"
#include "platform/windows/updatebatch.h"
#include "platform/windows/windowlevel.h"
#include "themes/theme.h"

#include <QGuiApplication>
#include <QSessionManager>

#include <cmath>

using platform::Point;
using platform::Rect;
using platform::Stacking;
using platform::UpdateBatch;

namespace {
std::function<void(KTDocument &)> &saveHandler()
{
    static std::function<void(KTDocument &)> handler;
    return handler;
}

KTEdgeWindowController::AnimationWindowFactory &animationWindowFactory()
{
    static KTEdgeWindowController::AnimationWindowFactory factory;
    return factory;
}

constexpr double kLevelDelay = 0.5;
} // namespace

int KTEdgeWindowController::raisedLevel()
{
    return platform::CGWindowLevelForKey(platform::WindowLevelKey::MainMenu) + 4;
}

void KTEdgeWindowController::setSaveHandler(std::function<void(KTDocument &)> handler)
{
    saveHandler() = std::move(handler);
}

void KTEdgeWindowController::setAnimationWindowFactory(AnimationWindowFactory factory)
{
    animationWindowFactory() = std::move(factory);
}

KTEdgeWindowController::KTEdgeWindowController(KTDocument *document)
    : KTWindowController(document)
{
    // A dirty note is saved whenever it could be lost: the application stepping back, quitting,
    // or the session ending.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            save();
    });
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { save(); });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { save(); });
    connect(&platform::ScreenChanges::instance(), &platform::ScreenChanges::changed, this, [this] { screenUpdated(); });

    UpdateBatch batch;
    DataModel *m = model();
    // Made where updateLayout() puts it: a tab window created in place is never moved at start.
    const platform::Size c = m ? m->contentSize() : platform::Size{};
    const double t = m ? m->headerHeight() : 0;
    const Point origin = m ? m->headerOrigin() : Point{};
    const bool vertical = !m || KTIsVerticalAnchor(m->anchor());
    m_headerWindow = new HeaderWindow({origin.x, origin.y, vertical ? c.width : t, vertical ? t : c.height}, m, this);
    updateWindowLevel();
}

KTEdgeWindowController::~KTEdgeWindowController()
{
    // Every timer and animation this controller started stops with it (the timers by themselves).
    if (m_animation)
        m_animation->setDelegate(nullptr);
    if (m_shrinkAnimation)
        m_shrinkAnimation->setDelegate(nullptr);
    m_animation.reset();
    m_shrinkAnimation.reset();
    takeDownWindows();
}

DataModel *KTEdgeWindowController::model() const
{
    KTDocument *d = document();
    return d ? d->model() : nullptr;
}

void KTEdgeWindowController::showWindows()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    if (m->isExpanded()) {
        ContentWindow *content = generateContentWindowInScreen(platform::Screen());
        setContentWindow(content);
        m_headerWindow->addChildWindow(content, Stacking::Placement::Below);
        content->updateLayout();
        updateAnimatingWindow(false);
        if (m_animationWindow) {
            // Kept invisible above the tab, holding the picture for the next fold.
            m_animationWindow->setAlphaValue(0);
            m_headerWindow->addChildWindow(m_animationWindow, Stacking::Placement::Above);
        }
    }
    m_headerWindow->setLevel(raisedLevel());
    updateLayout();
    // Shown without taking the keyboard: a start must not take it from the user's program.
    m_headerWindow->orderFront();
    if (m_contentWindow)
        m_contentWindow->orderFront();
    m_headerWindow->updateLayout();
    m_levelTimer.start(kLevelDelay, [this] { updateWindowLevel(); });
}

// ---- Content and windows

void KTEdgeWindowController::setContentWindow(ContentWindow *window)
{
    m_contentWindow = window;
}

void KTEdgeWindowController::setAnimationWindow(platform::EdgeWindow *window)
{
    m_animationWindow = window;
}

KTContentView *KTEdgeWindowController::contentView()
{
    if (!m_contentView)
        loadNib();
    return m_contentView.get();
}

void KTEdgeWindowController::setContentView(std::unique_ptr<KTContentView> view)
{
    m_contentView = std::move(view);
}

QWidget *KTEdgeWindowController::contentWidget() const
{
    return m_contentView ? m_contentView->contentWidget() : nullptr;
}

void KTEdgeWindowController::unloadNib()
{
    if (!m_contentView)
        return;
    if (QWidget *widget = contentWidget()) {
        widget->hide();
        widget->setParent(nullptr);
    }
    // The view may be inside one of its own events: it goes on the next turn.
    QMetaObject::invokeMethod(qApp, [view = std::shared_ptr<KTContentView>(m_contentView.release())] {},
                              Qt::QueuedConnection);
}

ContentWindow *KTEdgeWindowController::generateContentWindowInScreen(const platform::Screen &screen)
{
    (void)screen;
    checkContentsValidity();
    KTContentView *content = contentView();
    auto *window = new ContentWindow(model(), content ? content->contentWidget() : nullptr, m_headerWindow);
    window->setWindowController(this);
    return window;
}

void KTEdgeWindowController::updateContentWindow(bool flag)
{
    (void)flag;
    UpdateBatch batch;
    ContentWindow *window = generateContentWindowInScreen(platform::Screen());
    setContentWindow(window);
    m_headerWindow->addChildWindow(window, Stacking::Placement::Below);
    window->setAlphaValue(1);
    updateLayout();
}

void KTEdgeWindowController::updateAnimatingWindow(bool startFolded)
{
    const AnimationWindowFactory &factory = animationWindowFactory();
    if (!factory)
        return;
    const QImage picture = m_contentWindow ? m_contentWindow->image() : QImage();
    dropAnimationWindow();
    platform::EdgeWindow *window = factory(*this, picture, startFolded);
    setAnimationWindow(window);
    updateLayout();
    if (window)
        m_headerWindow->addChildWindow(window, Stacking::Placement::Below);
}

void KTEdgeWindowController::showAnimationWindow(bool show)
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    if (!show) {
        if (m->isExpanded() && !m_contentWindow) {
            UpdateBatch batch;
            updateContentWindow(true);
            updateLayout();
        }
        m_headerWindow->updateLayout();
    }
    UpdateBatch batch;
    m_headerWindow->setAlphaValue(show ? 0 : 1);
    if (m->isExpanded() && m_contentWindow) {
        m_contentWindow->setAlphaValue(show ? 0 : 1);
        if (!show)
            m_contentWindow->orderFront();
    }
    if (m_animationWindow) {
        if (show) {
            m_animationWindow->setAlphaValue(1);
            m_animationWindow->orderFront();
        } else {
            m_animationWindow->setAlphaValue(0);
            m_animationWindow->orderOut();
        }
    }
}

void KTEdgeWindowController::dropContentWindow()
{
    ContentWindow *window = m_contentWindow;
    if (!window)
        return;
    setContentWindow(nullptr);
    if (m_headerWindow)
        m_headerWindow->removeChildWindow(window);
    // The content view stays with this controller until unloadNib().
    if (QWidget *widget = contentWidget(); widget && widget->parent() == window)
        widget->setParent(nullptr);
    window->setModel(nullptr);
    window->setWindowController(nullptr);
    window->orderOut();
    window->deleteLater();
}

void KTEdgeWindowController::dropAnimationWindow()
{
    platform::EdgeWindow *window = m_animationWindow;
    if (!window)
        return;
    setAnimationWindow(nullptr);
    if (m_headerWindow)
        m_headerWindow->removeChildWindow(window);
    window->orderOut();
    window->deleteLater();
}

void KTEdgeWindowController::takeDownWindows()
{
    UpdateBatch batch;
    dropAnimationWindow();
    dropContentWindow();
    if (HeaderWindow *tab = m_headerWindow) {
        m_headerWindow = nullptr;
        tab->imageView()->setDelegate(nullptr);
        tab->setModel(nullptr);
        tab->orderOut();
        tab->deleteLater();
    }
}

// ---- State

void KTEdgeWindowController::setIsAnimating(bool animating)
{
    m_isAnimating = animating;
    if (m_headerWindow)
        m_headerWindow->setFloating(animating);
    showAnimationWindow(m_isDragging || m_isAnimating);
}

void KTEdgeWindowController::setIsDragging(bool dragging)
{
    m_isDragging = dragging;
    if (m_headerWindow)
        m_headerWindow->setFloating(dragging);
    DataModel *m = model();
    // A folded tab is dragged by itself.
    if (dragging && m && !m->isExpanded())
        return;
    showAnimationWindow(m_isDragging || m_isAnimating);
}

void KTEdgeWindowController::setIsResizing(bool resizing)
{
    m_isResizing = resizing;
    if (resizing) {
        dropAnimationWindow();
        return;
    }
    updateHeaderWindow();
    updateAnimatingWindow(false);
    showAnimationWindow(false);
}

// ---- Geometry

Rect KTEdgeWindowController::contentRectFor(KTAnchor anchor, Point o, platform::Size c, double t, const Theme &theme)
{
    switch (anchor) {
    case KTAnchorBottom: return {o.x, o.y - c.height + theme.descenderForBottom(), c.width, c.height};
    case KTAnchorTop: return {o.x, o.y + t - theme.descenderForTop(), c.width, c.height};
    case KTAnchorLeft: return {o.x - c.width + theme.descenderForLeft(), o.y, c.width, c.height};
    case KTAnchorRight: return {o.x + t - theme.descenderForRight(), o.y, c.width, c.height};
    default: return {};
    }
}

Rect KTEdgeWindowController::mainRectInScreen() const
{
    DataModel *m = model();
    if (!m || !m->theme())
        return {};
    return contentRectFor(m->anchor(), m->headerOrigin(), m->contentSize(), m->headerHeight(), *m->theme());
}

std::optional<platform::Path> KTEdgeWindowController::createMaskPath() const
{
    QWidget *widget = contentWidget();
    if (!widget || !m_headerWindow)
        return std::nullopt;
    const Rect content = m_contentWindow ? m_contentWindow->frame() : Rect{};
    const Rect tab = m_headerWindow->frame();
    const Rect view = m_contentWindow ? m_contentWindow->windowRectFromQtRect(QRectF(widget->geometry()))
                                      : Rect{0, 0, double(widget->width()), double(widget->height())};
    Rect inset = KTShadowInsetRect(view);
    inset.origin.x += content.x() - tab.x();
    inset.origin.y += content.y() - tab.y();
    platform::Path path;
    path.addRect(inset);
    const std::optional<platform::Path> tabOutline = m_headerWindow->createMaskPath();
    if (!tabOutline)
        return std::nullopt;
    path.addPath(*tabOutline);
    return path;
}

void KTEdgeWindowController::updateLayout()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    const Point origin = m->headerOrigin();
    const platform::Size c = m->contentSize();
    const double t = m->headerHeight();
    const bool vertical = KTIsVerticalAnchor(m->anchor());
    m_headerWindow->setFrame({origin.x, origin.y, vertical ? c.width : t, vertical ? t : c.height});
    const Rect main = mainRectInScreen();
    if (m_animationWindow) {
        const platform::EdgeInsets in = m->windowContentInsetForAnimationWindow();
        m_animationWindow->setFrame({main.x() - in.left, main.y() - in.bottom, main.width() + in.left + in.right,
                                     main.height() + in.top + in.bottom});
    }
    if (m_contentWindow) {
        m_contentWindow->setFrame({main.x() - KTShadowMargin, main.y() - KTShadowMargin, main.width() + 2 * KTShadowMargin,
                                   main.height() + 2 * KTShadowMargin});
    }
    m_headerWindow->updateLayout();
    const std::optional<platform::Path> outline = createMaskPath();
    m_headerWindow->setCombinedMask(outline);
    if (outline) {
        if (auto *content = dynamic_cast<KTWindowContent *>(m_contentView.get())) {
            const Rect tab = m_headerWindow->frame();
            const Rect window = m_contentWindow ? m_contentWindow->frame() : Rect{};
            content->setCombinedMask(*outline, QTransform::fromTranslate(tab.x() - window.x(), tab.y() - window.y()),
                                     m_headerWindow->headerImageFrame());
        }
    }
}

// ---- Refresh entry points

void KTEdgeWindowController::scaleChanged()
{
    UpdateBatch batch;
    DataModel *m = model();
    if (m && m->isExpanded() && m_animationWindow)
        updateAnimatingWindow(false);
    updateLayout();
    if (m_headerWindow)
        m_headerWindow->updateLayout();
}

void KTEdgeWindowController::themeDidChange()
{
    if (!m_headerWindow)
        return;
    m_headerWindow->setModel(model());
    m_headerWindow->displayHeader();
    updateLayout();
}

void KTEdgeWindowController::updateHeaderWindow()
{
    if (!m_headerWindow)
        return;
    m_headerWindow->updateLayout();
    m_headerWindow->displayHeader();
}

void KTEdgeWindowController::orderFront()
{
    if (!m_headerWindow)
        return;
    m_headerWindow->setLevel(raisedLevel());
    m_headerWindow->orderFront();
    m_levelTimer.start(kLevelDelay, [this] { updateWindowLevel(); });
}

void KTEdgeWindowController::updateWindowLevel()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    const int level = insideVersionBrowser() ? platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal)
                                             : static_cast<int>(KTEdgeWindowPreferences::shared().levelFor(m->anchor()));
    m_headerWindow->setLevel(level);
    m_headerWindow->setOnAllDesktops(platform::UserDefaults::standard().boolForKey(QStringLiteral("KTCanJoinAllSpaces")));
}

void KTEdgeWindowController::save()
{
    DataModel *m = model();
    KTDocument *d = document();
    if (m_contentView)
        m_contentView->commitEditing();
    if (!m || !d || !m->isDirty())
        return;
    if (saveHandler()) {
        saveHandler()(*d);
        return;
    }
    if (KTDocumentController *controller = KTDocumentController::sharedDocumentController()) {
        controller->saveThisDocument(d);
        return;
    }
    // Nothing can save it: the note stays dirty rather than passing for saved.
    qCWarning(lcEdgeWindows) << "no document controller to save a note; it stays unsaved";
}

// ---- Actions

void KTEdgeWindowController::expandWithoutMakingKeyWindow(bool withoutKey)
{
    DataModel *m = model();
    if (!m || !m_headerWindow || m->isExpanded() || m_isAnimating)
        return;
    UpdateBatch batch;
    // Straight to the unfolded place; the fold animation takes this road in steps.
    m->setHeaderPosition(m->headerPositionFromHeaderOrigin(m->expandedHeaderOrigin()));
    m->setExpanded(true);
    updateContentWindow(true);
    m_headerWindow->setAlphaValue(1);
    m_contentWindow->orderFront();
    m_headerWindow->orderFront();
    updateHeaderWindow();
    updateWindowLevel();
    if (!withoutKey) {
        m_contentWindow->makeKeyWindow();
        if (m_contentView)
            m_contentView->takeFocus();
    }
}

void KTEdgeWindowController::collapse()
{
    DataModel *m = model();
    if (!m || !m_headerWindow || !m->isExpanded())
        return;
    if (m_isAnimating) {
        m_collapseWhenExpanded = true;
        return;
    }
    m_collapseTimer.stop();
    save();
    UpdateBatch batch;
    m->setExpanded(false);
    dropAnimationWindow();
    dropContentWindow();
    unloadNib();
    m_headerWindow->setAlphaValue(1);
    updateLayout();
    updateHeaderWindow();
    updateWindowLevel();
}

void KTEdgeWindowController::collapeWithRefreshing()
{
    if (m_isAnimating) {
        m_collapseWhenExpanded = true;
        return;
    }
    updateAnimatingWindow(false);
    collapse();
}

void KTEdgeWindowController::hide()
{
    DataModel *m = model();
    if (!m || !m_headerWindow || m->isExpanded() || m_isAnimating)
        return;
    m_headerWindow->hideWithAnimation();
}

void KTEdgeWindowController::unhide()
{
    if (m_headerWindow)
        m_headerWindow->unhideWithAnimation();
}

void KTEdgeWindowController::close()
{
    if (m_animation)
        m_animation->setDelegate(nullptr);
    m_animation.reset();
    m_shrinkAnimation.reset();
    m_collapseTimer.stop();
    m_levelTimer.stop();
    m_bubbleCloseTimer.stop();
    unloadNib();
    takeDownWindows();
}

// ---- Gestures

void KTEdgeWindowController::windowDraggingMouseDown(MovableView *view)
{
    (void)view;
}

void KTEdgeWindowController::windowDraggingMouseUp(MovableView *view)
{
    // A release near the press is a click: it unfolds a folded note and folds an unfolded one.
    const Point down = view->mouseDownLocationInScreen();
    const Point up = platform::PointerState::location();
    if (std::hypot(up.x - down.x, up.y - down.y) > kClickSlop)
        return;
    DataModel *m = model();
    if (!m || m_isAnimating)
        return;
    if (m->isExpanded())
        collapse();
    else
        expand();
}

void KTEdgeWindowController::collapseAnimation(CollapseAnimation &animation, double value)
{
    (void)animation;
    (void)value;
}

void KTEdgeWindowController::shrinkAnimation(ShrinkAnimation &animation, double value)
{
    (void)animation;
    (void)value;
}

void KTEdgeWindowController::animationDidEnd(platform::Animation &animation)
{
    (void)animation;
}
