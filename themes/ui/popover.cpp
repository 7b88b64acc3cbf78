// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/popover.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStackedLayout>

namespace {

// Wraps swappable content in a top-level frame and places it beside a rectangle, kept within the
// screen's available area. The behaviour picks the window flags, and changing those hides the
// window, so hideEvent() is muted meanwhile and closed() reports only other hides.
constexpr int kGap = 4;

} // namespace

Popover::Popover(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(6, 6, 6, 6);
    applyFlags();
}

void Popover::applyFlags()
{
    // Qt closes a Popup window on an outside click; a Tool window stays.
    const Qt::WindowFlags flags = m_behavior == Behavior::Transient ? Qt::Popup : (Qt::Tool | Qt::FramelessWindowHint);
    m_changingFlags = true;
    setWindowFlags(flags);
    m_changingFlags = false;
}

void Popover::setBehavior(Behavior behavior)
{
    if (behavior == m_behavior)
        return;
    m_behavior = behavior;
    const bool shown = isVisible();
    const QPoint at = pos();
    // New window flags hide the window; bring it back where it was.
    applyFlags();
    if (shown) {
        move(at);
        show();
    }
}

void Popover::setContent(QWidget *content, const QSize &size)
{
    // Earlier content stays in the stack, so switching back to it adds nothing.
    if (m_stack->indexOf(content) < 0)
        m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    m_content = content;
    const QMargins m = m_stack->contentsMargins();
    // The size is the content's own: 200 by 100 becomes 212 by 112 with the margins.
    resize(size.grownBy(m));
}

void Popover::showRelativeTo(const QRect &rect)
{
    // QRect::right() is the last column inside, hence the 1: left 100 and width 50 put the popover
    // at 154.
    QPoint at(rect.right() + 1 + kGap, rect.center().y() - height() / 2);
    if (const QScreen *screen = QGuiApplication::screenAt(rect.center())) {
        const QRect room = screen->availableGeometry();
        at.setX(std::min(at.x(), room.right() + 1 - width()));
        // The inner maximum keeps the bounds in order when the popover is taller than the screen;
        // it then starts at the top.
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
    }
    move(at);
    show();
    raise();
}

void Popover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (!m_changingFlags)
        Q_EMIT closed();
}
