// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder popup's backgrounds: SKPBackgroundView fills the content window, draws a soft shadow
// along the outline of tab plus content that the window controller hands it, and fills the
// content area in the popup's light or dark colour theme. SKPVisualEffectBackgroundView is a
// translucent variant, ItemLabelTextField a title label with an optional colour pill.

#include "platform/base/geometry.h"
#include "platform/base/path.h"

#include <QColor>
#include <QRectF>
#include <QImage>
#include <QTransform>
#include <QWidget>

#include <optional>

/// The outline of tab plus content and the tab picture's frame, in a view's own y-up coordinates.
struct SKPCombinedMask {
    std::optional<platform::Path> bezierPath;
    platform::Rect clippingRect;

    /// Takes `path` and `clip` carried by `transform` into the view.
    void set(const platform::Path &path, const QTransform &transform, const platform::Rect &clip);
};

class SKPBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit SKPBackgroundView(QWidget *parent = nullptr);

    /// The outline of tab plus content and the tab picture's frame to keep clear, both in the tab
    /// window's y-up coordinates, and `transform` from there into this view's (y-up, from its
    /// bottom-left corner: the content window's, which this view fills). Redraws.
    void setCombinedMask(const platform::Path &path, const QTransform &transform, const platform::Rect &clip);
    [[nodiscard]] const std::optional<platform::Path> &bezierPath() const { return m_mask.bezierPath; }
    [[nodiscard]] platform::Rect clippingRect() const { return m_mask.clippingRect; }

    /// Draws the background into `painter` over the view's bounds.
    void draw(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SKPCombinedMask m_mask;
};

/// The translucent variant: a plain fill of the outline here (no blur behind windows on X11).
class SKPVisualEffectBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit SKPVisualEffectBackgroundView(QWidget *parent = nullptr);

    /// 2 for the dark popup theme, 3 otherwise.
    [[nodiscard]] int material() const { return m_material; }
    void updateColorTheme();
    /// 0 light, 1 dark interior.
    [[nodiscard]] int interiorBackgroundStyle() const { return m_interiorBackgroundStyle; }
    void setInteriorBackgroundStyle(int style) { m_interiorBackgroundStyle = style; }

    void setCombinedMask(const platform::Path &path, const QTransform &transform, const platform::Rect &clip);
    [[nodiscard]] const std::optional<platform::Path> &bezierPath() const { return m_mask.bezierPath; }
    /// A picture of the view; the inherited backdrop is left out while it is taken.
    [[nodiscard]] QImage cacheDisplay();
    [[nodiscard]] bool isCaching() const { return m_isCaching; }

    void draw(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SKPCombinedMask m_mask;
    int m_material = 2;
    int m_interiorBackgroundStyle = 0;
    bool m_isCaching = false;
};

class ItemLabelTextField : public QWidget
{
    Q_OBJECT

public:
    explicit ItemLabelTextField(QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    /// The pill's colour; nothing for no pill.
    [[nodiscard]] std::optional<QColor> color() const { return m_color; }
    void setColor(const std::optional<QColor> &color) { m_color = color; }

    /// The title as drawn (shortened in the middle to the available width).
    [[nodiscard]] QString displayedTitle() const;
    void draw(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont titleFont() const;

    QString m_text;
    std::optional<QColor> m_color;
};
