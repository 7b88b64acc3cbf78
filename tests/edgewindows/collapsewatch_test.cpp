// SPDX-License-Identifier: GPL-3.0-or-later
// The leave watch of a note opened by something dragged over its tab: it folds the note once the
// pointer strays, and leaves alone a note that was folded or torn off the edge meanwhile.

#include "drag_fixture.h"

using namespace skptest;
using platform::Point;
using platform::Rect;

namespace {
/// A point `d` points right of the content window's right side, at its middle height.
Point rightOf(const Rect &content, double d)
{
    return {content.maxX() + d, content.y() + content.height() / 2};
}
} // namespace

TEST_F(DragTest, DragOverOpensAFoldedTabAndTheWatchFoldsItWhenThePointerLeaves)
{
    open(KTAnchorBottom);
    movePointer(tabCentre());
    c->windowDraggingMouseEntered(tab());
    EXPECT_TRUE(model().isExpanded());
    EXPECT_TRUE(c->isCollapseWatchActive());
    run(1);
    ASSERT_NE(c->contentWindow(), nullptr);
    const Rect content = c->contentWindow()->frame();

    // Within the 50-point margin it stays open, tick after tick.
    movePointer(rightOf(content, 40));
    run(1.6);
    EXPECT_TRUE(model().isExpanded());
    EXPECT_TRUE(c->isCollapseWatchActive());

    // Beyond it, the next tick folds it and ends the watch.
    movePointer(rightOf(content, 60));
    run(0.5);
    EXPECT_FALSE(c->isCollapseWatchActive());
    run(1);
    EXPECT_FALSE(model().isExpanded());
    EXPECT_EQ(c->contentWindow(), nullptr);

    // A second drag-over on the folded tab opens it again; one over an open note changes nothing.
    movePointer(tabCentre());
    c->windowDraggingMouseEntered(tab());
    EXPECT_TRUE(model().isExpanded());
    run(1);
    c->windowDraggingMouseEntered(tab());
    EXPECT_FALSE(c->isAnimating());
}

TEST_F(DragTest, TheWatchLeavesADetachedOrFoldedNoteAlone)
{
    for (const bool detach : {true, false}) {
        SCOPED_TRACE(detach ? "detached" : "folded meanwhile");
        open(KTAnchorRight);
        movePointer(tabCentre());
        c->windowDraggingMouseEntered(tab());
        run(1);
        ASSERT_TRUE(model().isExpanded());
        if (detach) {
            model().setDetached(true);
        } else {
            c->collapse();
            run(1);
            ASSERT_FALSE(model().isExpanded());
            c->startCollapseWatch();
        }
        movePointer({5, 890}); // far from the note, by the other side of the screen
        run(0.5);
        EXPECT_FALSE(c->isCollapseWatchActive());
        run(1);
        EXPECT_EQ(model().isExpanded(), detach) << "a torn-off note stays open where the user left it";
        EXPECT_FALSE(c->isAnimating());
    }
}
