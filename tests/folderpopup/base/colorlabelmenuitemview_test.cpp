// SPDX-License-Identifier: GPL-3.0-or-later
// The colour label picker: where its circles are, hover, the header and the Info button.
#include "folderpopup/base/colorlabelmenuitemview.h"

#include "platform/files/filelabels.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

// Checks where the colour label picker puts its circles, which label it shows in which place, and
// how it answers the pointer and its Info button. Positions are compared in the view's own
// coordinates, with heights measured up from its bottom edge. Hover is driven by a mouse event
// sent to the view, and the help request is counted by a small delegate.
TEST(ColorLabelMenuItemView, CirclesSitWhereTheRowSaysAndHoverShowsTheName)
{
    ColorLabelMenuItemView view;
    // The first gap is 24 points and the later ones are 19.
    const int xs[] = {20, 44, 63, 82, 101, 120, 139, 158};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(view.rectForColorViewAtIndex(i).x(), xs[i]);
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge
        // itself.
        EXPECT_EQ(view.rectForColorViewAtIndex(i).bottom() + 1, view.height() - 18);
    }
    EXPECT_DOUBLE_EQ(view.nameCentreX(), 98.5);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QMouseEvent move(QEvent::MouseMove, view.rectForColorViewAtIndex(1).center(),
                     view.mapToGlobal(view.rectForColorViewAtIndex(1).center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    EXPECT_EQ(view.selectedLabel(), 1);
    EXPECT_TRUE(view.isTrackEntered());
}

namespace {

struct HelpDelegate : ColorLabelMenuItemViewDelegate {
    int helps = 0;
    // The braces make an empty optional, which is different from a list with no labels.
    std::optional<QList<int>> currentlySelectedLabels(const ColorLabelMenuItemView &) const override { return {}; }
    void mavericksTagHelp() override { ++helps; }
};

} // namespace

TEST(ColorLabelMenuItemView, ShowsTheDesktopsLabelsInDisplayOrder)
{
    ColorLabelMenuItemView view(QSize(190, 45));
    EXPECT_EQ(view.size(), QSize(190, 45));
    const QList<platform::Color> colors = platform::fileLabelColors();
    const QStringList names = platform::fileLabels();
    // Maps display place to label number: place 1 shows label 6, so its colour and title must be
    // entry 6 of the two tables.
    const int order[] = {0, 6, 7, 5, 2, 4, 3, 1}; // none, red, orange, yellow, green, blue, purple, grey
    ASSERT_EQ(view.colors().size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(view.colors().at(i), colors.at(order[i]).toQColor()) << i;
        EXPECT_EQ(view.labelTitles().at(i), names.at(order[i])) << i;
    }
    EXPECT_EQ(view.rectForColorViewAtIndex(0).bottom() + 1, 45 - 18) << "measured from the bottom";
}

TEST(ColorLabelMenuItemView, TheInfoButtonAsksTheDelegateForTagHelp)
{
    ColorLabelMenuItemView view(QSize(190, 55));
    HelpDelegate delegate;
    view.setDelegate(&delegate);
    EXPECT_EQ(view.infoButton(), nullptr);
    view.setShowMavericksTagHelp(true);
    view.setShowMavericksTagHelp(true); // once only
    ASSERT_NE(view.infoButton(), nullptr);
    EXPECT_EQ(view.findChildren<QAbstractButton *>().size(), 1);
    // 170 + 15 = 185, which leaves 5 points to the right edge of the 190-point view.
    EXPECT_EQ(view.infoButton()->geometry(), QRect(170, 0, 15, 15)) << "the top right corner";
    view.infoButton()->click();
    EXPECT_EQ(delegate.helps, 1);
}
