// SPDX-License-Identifier: GPL-3.0-or-later
// The colour label picker: where its circles are, hover, the header and the Info button.
#include "itemlabels/colorlabelmenuitemview.h"

#include "platform/files/filelabels.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

TEST(ColorLabelMenuItemView, CirclesSitWhereTheRowSaysAndHoverShowsTheName)
{
    ColorLabelMenuItemView view;
    const int xs[] = {20, 44, 63, 82, 101, 120, 139, 158};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(view.rectForColorViewAtIndex(i).x(), xs[i]);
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
    EXPECT_EQ(view.infoButton()->geometry(), QRect(170, 0, 15, 15)) << "the top right corner";
    view.infoButton()->click();
    EXPECT_EQ(delegate.helps, 1);
}

TEST(ColorLabelMenuItemView, TheFirstCircleHasNoRingOfItsOwn)
{
    // The note menu's background colours: white ("none") first.
    ColorLabelMenuItemView view;
    view.setColors({Qt::white, QColor(0xff, 0xf5, 0x9d), QColor(0xb5, 0xe7, 0xf7), QColor(0xff, 0xc7, 0xd8)});
    for (const int hovered : {-1, 0}) {
        SCOPED_TRACE(hovered);
        if (hovered >= 0) {
            // Hovering draws the name, whose pen the circle must not take either.
            view.show();
            (void)QTest::qWaitForWindowExposed(&view);
            const QPoint centre = view.rectForColorViewAtIndex(hovered).center();
            QMouseEvent move(QEvent::MouseMove, centre, view.mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &move);
        }
        const QImage picture = view.grab().toImage();
        // Where the highlight spot lies, at the top of each circle: the first is no darker there
        // than its own rim (a ring drawn with the painter's black pen would be).
        const auto darkest = [&](int index) {
            const QRect r = view.rectForColorViewAtIndex(index);
            int gray = 255;
            for (int y = r.top(); y <= r.top() + 8; ++y)
                for (int x = r.center().x() - 5; x <= r.center().x() + 5; ++x)
                    gray = std::min(gray, qGray(picture.pixel(x, y)));
            return gray;
        };
        EXPECT_GT(darkest(0), 120) << "first " << darkest(0) << ", others " << darkest(2);
    }
    view.hide();
}
