// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scroll bar of a note's text: its slot is filled with the note's colour and its knob is a
// translucent dark pill, so the bar blends into the note.

#include <QColor>
#include <QScrollBar>

#include <optional>

class ColorScroller : public QScrollBar
{
    Q_OBJECT
public:
    explicit ColorScroller(Qt::Orientation orientation, QWidget *parent = nullptr);

    /// The slot's fill; an invalid colour fills it white. A transparent colour leaves it clear.
    [[nodiscard]] QColor color() const { return m_color; }
    /// Does not redraw by itself.
    void setColor(const QColor &color) { m_color = color; }

    /// Set on a scroller that lies horizontally: the knob is then inset across its height.
    [[nodiscard]] bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical) { m_vertical = vertical; }

    /// Only this class takes the overlay look; a subclass draws the legacy knob.
    [[nodiscard]] virtual bool isCompatibleWithOverlayScrollers() const;
    /// Whether the knob is drawn in the overlay look: the style's transient scroll bars, unless forced.
    [[nodiscard]] bool usesOverlayStyle() const;
    /// Forces the look for every scroller (nothing: follow the style).
    static void setOverlayStyleOverride(std::optional<bool> overlay);

    /// The knob's rectangle (y-down) and alpha for a slider rectangle, as drawn.
    struct Knob {
        QRectF rect;
        qreal alpha = 0;
    };
    [[nodiscard]] Knob knobForSlider(const QRectF &slider) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_vertical = false;
};
