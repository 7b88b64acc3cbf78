// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scroll view of a folder level and its scroller. SKPScrollView holds the level's grid as its
// widget, hands it the viewport's width, and swaps its scroll bars for ones that match the folder
// popup's colour theme (now, and again whenever that theme changes): transparent-slot colour
// scrollers for the light theme, image scrollers (SKPScroller) for the dark ones.

#include <QScrollArea>
#include <QScrollBar>

class GridCollectionView;

class SKPScroller : public QScrollBar
{
    Q_OBJECT

public:
    /// The bar's thickness, for every size and style.
    static constexpr int kScrollerWidth = 17;

    explicit SKPScroller(Qt::Orientation orientation, QWidget *parent = nullptr);

    /// The knob's rectangle in the bar.
    [[nodiscard]] QRect knobRect() const;
    /// Where the three slices of the knob image go for knob `k` in a bar `barWidth` wide
    /// (vertical bars; a horizontal bar swaps the axes).
    struct Slices {
        QRectF first;
        QRectF middle;
        QRectF last;
    };
    [[nodiscard]] static Slices knobSlices(const QRectF &knob, double barWidth, bool overlay);
    /// The slot's slices for slot `r`; the middle is empty for a slot of 20 points or less.
    [[nodiscard]] static Slices slotSlices(const QRectF &slot);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SKPScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit SKPScrollView(QWidget *parent = nullptr);
    ~SKPScrollView() override;

    /// Replaces both scroll bars for the current colour theme, keeping the scroll position.
    void updateScroller();

    /// The grid shown (owned, as the area's widget).
    void setCollectionView(GridCollectionView *view);
    [[nodiscard]] GridCollectionView *collectionView() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void replaceScrollers();
    void fitCollectionView();
};
