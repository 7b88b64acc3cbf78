// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hover preview: a bubble beside a folded tab, on the side away from the screen edge, with an
// arrow pointing at the tab, showing what the note holds. It is one of our own frameless windows:
// it never takes the keyboard or the pointer (clicks go through it), and a press anywhere in the
// application closes it, as a transient bubble should.
//
// What it shows comes from the note's content (a read-only text view for a text note, a folder
// listing for a folder item) through HoverPreviewContent, which the preview keeps while it shows.

#include "edges/ktanchor.h"
#include "platform/base/geometry.h"
#include "platform/windows/edgewindow.h"

#include <QPainterPath>

#include <functional>
#include <memory>

/// What a preview shows. The content owns its view; the preview only hosts it.
class HoverPreviewContent
{
public:
    virtual ~HoverPreviewContent() = default;
    [[nodiscard]] virtual QWidget *view() = 0;
    /// 0 the light bubble, 1 the dark one.
    [[nodiscard]] virtual int appearance() const { return 0; }
};

/// The side of the tab the bubble opens on (y-up: MinY is below, MaxY above).
enum class PreviewEdge { MinX, MaxX, MinY, MaxY };
/// Away from the screen edge: left of a right tab, right of a left one, below a top one, above a
/// bottom one (and any other).
[[nodiscard]] PreviewEdge previewEdgeForAnchor(KTAnchor anchor);

class HoverPreview : public platform::EdgeWindow
{
    Q_OBJECT
public:
    HoverPreview();
    ~HoverPreview() override;

    /// Replaces what the bubble shows (the old content goes).
    void setContent(std::unique_ptr<HoverPreviewContent> content);
    [[nodiscard]] HoverPreviewContent *content() const { return m_content.get(); }
    /// The size of the content inside the bubble, in points.
    void setContentSize(platform::Size size);
    [[nodiscard]] platform::Size contentSize() const { return m_contentSize; }

    /// Shows the bubble at `edge` of `anchorRect` (global, y-up), kept inside `visibleFrame` along
    /// that side.
    void showRelativeTo(const platform::Rect &anchorRect, PreviewEdge edge, const platform::Rect &visibleFrame);
    /// Takes the bubble off the screen; it can be shown again.
    void close();
    [[nodiscard]] bool isShown() const { return isOrderedIn(); }
    [[nodiscard]] PreviewEdge edge() const { return m_edge; }

    /// Run when a press in the application closed the bubble.
    std::function<void()> onTransientClose;

    /// Where the bubble goes: its window frame and, in window coordinates (y-up), the arrow's tip.
    struct Placement
    {
        platform::Rect frame;
        platform::Point arrowTip;
    };
    [[nodiscard]] static Placement placementFor(const platform::Rect &anchorRect, PreviewEdge edge,
                                                platform::Size contentSize, const platform::Rect &visibleFrame);
    /// The arrow's length out of the bubble, the bubble's rounding, and the margin around the content.
    static constexpr double kArrowLength = 9;
    static constexpr double kArrowHalfWidth = 9;
    static constexpr double kCornerRadius = 6;
    static constexpr double kPadding = 6;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] platform::Rect bodyRect() const;
    [[nodiscard]] QPainterPath outline() const;
    void layoutContent();

    std::unique_ptr<HoverPreviewContent> m_content;
    platform::Size m_contentSize{300, 200};
    PreviewEdge m_edge = PreviewEdge::MaxY;
    platform::Point m_arrowTip;
    bool m_filtering = false;
};
