// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The callout menu: one borderless window per process, floating over another window, with a row of
// buttons joined into one rounded bar and a small arrow pointing at a target rectangle of that
// window. A second page of items is reached through a page button at the end of the row; a row too
// wide for the screen is shortened in two steps.
//
// Geometry is y-up: the target in the parent window's coordinates (origin at its bottom-left), the
// menu's frame in global coordinates. The window is shown only while a page is shown: a hidden menu
// is unmapped, so that it catches no clicks.

#include "framework/ktmenuitem.h"
#include "platform/base/geometry.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class GraphicsContext;
}

using KTMenuItems = QList<std::shared_ptr<KTMenuItem>>;

/// The pointer of the menu; `isTop` when it sits on the menu's top edge, pointing up at a target above.
class KTMenuArrow : public QWidget
{
public:
    explicit KTMenuArrow(QWidget *parent);
    bool isTop = false;
    /// Draws the arrow into a top-left based context of the arrow's size.
    void draw(platform::GraphicsContext &context) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

/// One entry of the row; draws and tracks its item.
class KTMenuItemButton : public QWidget
{
public:
    KTMenuItemButton(std::shared_ptr<KTMenuItem> item, QWidget *parent);

    [[nodiscard]] const std::shared_ptr<KTMenuItem> &menuItem() const { return m_item; }
    bool isLeft = false;
    bool isRight = false;
    [[nodiscard]] bool isTapped() const { return m_tapped; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setSelected(bool selected);
    void setHighlighted(bool highlighted);
    /// Hides the menu (for an item that hides when tapped) or clears the highlight, then runs the
    /// item's action.
    void action();
    /// Draws the button into a top-left based context of the button's size.
    void draw(platform::GraphicsContext &context) const;

    /// How long after the release a tap runs its action, in milliseconds.
    static constexpr int kTapDelay = 200;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<KTMenuItem> m_item;
    bool m_tapped = false;
    bool m_selected = false;
    bool m_highlighted = false;
};

class KTMenuView : public QWidget
{
public:
    /// The menu of the process, made at first use and kept until it ends.
    [[nodiscard]] static KTMenuView &sharedMenuView();
    /// A hidden menu window with the frame `frame` (global, y-up).
    explicit KTMenuView(const platform::Rect &frame);

    /// The window the menu attaches to and is placed against (not owned).
    void setWindow(QWidget *window);
    [[nodiscard]] QWidget *window() const { return m_window; }
    /// The target in the window's coordinates; the menu follows it at once while shown.
    void setTargetRect(const platform::Rect &rect);
    [[nodiscard]] platform::Rect targetRect() const { return m_targetRect; }

    /// Replaces the primary page, drops the second page and the cancel action.
    void setItems(const KTMenuItems &items);
    void setItems(const KTMenuItems &items, const KTMenuItems &secondaryItems);
    [[nodiscard]] const KTMenuItems &items() const { return m_items; }
    void setSecondaryItems(const std::optional<KTMenuItems> &items) { m_secondaryItems = items; }
    [[nodiscard]] const std::optional<KTMenuItems> &secondaryItems() const { return m_secondaryItems; }
    /// A client's slot: stored, never run by the menu.
    void setCancelAction(std::function<void()> action) { m_cancelAction = std::move(action); }
    [[nodiscard]] const std::function<void()> &cancelAction() const { return m_cancelAction; }
    void setTruncatedItems(const KTMenuItems &items) { m_truncatedItems = items; }
    [[nodiscard]] const KTMenuItems &truncatedItems() const { return m_truncatedItems; }
    /// 0 while the primary items show, 1 for the secondary ones.
    [[nodiscard]] int itemPageIndex() const { return m_page; }

    void showPrimaryItems();
    void showSecondaryItems();
    /// Shows the current page laid out and placed, or hides the menu (back to the first page).
    void setHidden(bool hidden);
    void hide();
    void hideWithAnimation() { setHidden(true); }
    /// Lays the row out again.
    void updateUI();
    /// Places the window and the arrow against the target; nothing without a window.
    void updateLocation();

    /// The menu's frame in global coordinates.
    [[nodiscard]] platform::Rect frame() const { return m_frame; }
    [[nodiscard]] KTMenuArrow *arrow() const { return m_arrow; }
    /// The arrow's frame in the menu's own (y-up) coordinates.
    [[nodiscard]] platform::Rect arrowFrame() const { return m_arrowFrame; }
    /// The row as laid out, page button included.
    [[nodiscard]] const KTMenuItems &rowItems() const { return m_row; }

private:
    void setFrame(const platform::Rect &frame);
    void setArrowFrame(const platform::Rect &frame);

    QPointer<QWidget> m_window;
    platform::Rect m_targetRect;
    int m_page = 0;
    KTMenuItems m_items;
    std::optional<KTMenuItems> m_secondaryItems;
    std::function<void()> m_cancelAction;
    KTMenuItems m_truncatedItems;
    KTMenuItems m_row;
    QPointer<KTMenuArrow> m_arrow;
    platform::Rect m_frame;
    platform::Rect m_arrowFrame;
};
