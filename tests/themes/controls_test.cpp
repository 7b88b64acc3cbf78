// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/colorscroller.h"
#include "themes/ui/fontwell.h"
#include "themes/ui/sharedpanels.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds no behaviour, only a type of its own: Q_OBJECT gives it a separate meta-object. Because the
// macro is used in a .cpp file, the moc output has to be included at the end of that file.
class LegacyScroller : public ColorScroller
{
    Q_OBJECT
public:
    using ColorScroller::ColorScroller;
};

// Holds the class-wide look for one scope and lifts it on every way out, including a failed
// ASSERT. The destructor sets nullopt, not the earlier value, so do not nest two of these: the
// inner one would end the outer one's override.
class OverlayOverride
{
public:
    explicit OverlayOverride(std::optional<bool> overlay) { ColorScroller::setOverlayStyleOverride(overlay); }
    ~OverlayOverride() { ColorScroller::setOverlayStyleOverride(std::nullopt); }
};

// Starts from a transparent image and leaves out DrawWindowBackground, so a pixel the widget does
// not paint stays 0. The transparent slot case depends on this.
QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QFont dejaVu(double points)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    return font;
}

// Keeps one entry per call, so the list's size tells how many changes were reported as well as
// which well sent them.
struct Recorder : FontWellDelegate {
    void fontWellDidChange(FontWell *well) override { changed.append(well); }
    QList<FontWell *> changed;
};

} // namespace

TEST(ColorScrollerTest, KnobInsetsFollowTheLook)
{
    ColorScroller scroller(Qt::Horizontal);
    scroller.setVertical(true); // lies horizontally: inset across its height
    struct Case {
        bool overlay;
        qreal across;
        qreal drawn;
        qreal start; // y-up distance of the drawn knob from the slider's start edge
        qreal alpha;
    };
    // With the overlay look, a slider 14 across gives a knob of 10: 2 off at the start edge and 2
    // at the far one. At 8 or 10 across only 3 comes off in all, and alpha drops from 0.5 to 0.2.
    // The other look takes off 6, with 4 of it at the start, so 14 gives 8.
    const Case cases[] = {
        {true, 8, 5, 2, 0.2}, {true, 10, 7, 2, 0.2}, {true, 14, 10, 2, 0.5},
        {false, 8, 2, 4, 0.2}, {false, 14, 8, 4, 0.2},
    };
    for (const Case &c : cases) {
        OverlayOverride look(c.overlay);
        const QRectF slider(30, 0, 60, c.across);
        const ColorScroller::Knob knob = scroller.knobForSlider(slider);
        EXPECT_DOUBLE_EQ(knob.rect.height(), c.drawn) << c.overlay << " " << c.across;
        // Qt's y grows downwards, so a y-up start edge is the rectangle's bottom. For 14 across in
        // the overlay look the knob ends at 12, and 14 - 12 gives 2.
        EXPECT_DOUBLE_EQ(slider.bottom() - knob.rect.bottom(), c.start) << c.overlay << " " << c.across;
        EXPECT_EQ(knob.rect.left(), 30);
        EXPECT_EQ(knob.rect.width(), 60);
        EXPECT_DOUBLE_EQ(knob.alpha, c.alpha);
    }
    // A standing scroller insets across its width, from the left.
    OverlayOverride look(true);
    // The same 14 across as in the table now lies along x, so the 2 and 10 reappear as left edge
    // and width.
    scroller.setVertical(false);
    const ColorScroller::Knob knob = scroller.knobForSlider(QRectF(0, 20, 14, 50));
    EXPECT_EQ(knob.rect, QRectF(2, 20, 10, 50));
    // Only the class itself takes the overlay look.
    LegacyScroller legacy(Qt::Vertical);
    EXPECT_TRUE(scroller.usesOverlayStyle());
    EXPECT_FALSE(legacy.usesOverlayStyle());
    // The overlay override is still on, yet the subclass gets the other look's figures, 4 in and 8
    // wide.
    EXPECT_EQ(legacy.knobForSlider(QRectF(0, 0, 14, 50)).rect, QRectF(4, 0, 8, 50));
}

TEST(ColorScrollerTest, SlotTakesTheNoteColourAndTheKnobDarkensIt)
{
    OverlayOverride look(true);
    ColorScroller scroller(Qt::Vertical);
    // Size, range, page step and value belong together: they must place the knob over the bar's
    // middle, where its pixel is sampled below.
    scroller.resize(16, 200);
    scroller.setRange(0, 100);
    scroller.setPageStep(100);
    scroller.setValue(0);
    struct Case {
        QColor color;
        QRgb slot;
    };
    // An invalid QColor and a transparent one are different cases: the first gives a white slot,
    // the second leaves the slot unpainted.
    for (const Case &c : {Case{QColor(254, 243, 139), qRgb(254, 243, 139)}, Case{QColor(), qRgb(255, 255, 255)},
                          Case{QColor(Qt::transparent), 0u}}) {
        scroller.setColor(c.color);
        const QImage image = rendered(scroller);
        // A corner of the bar stays slot; the knob's middle is darker than the slot.
        EXPECT_EQ(image.pixel(0, 0), c.slot) << c.color.name().toStdString();
        const QPoint middle = scroller.rect().center();
        const QRgb knob = image.pixel(middle);
        EXPECT_GT(qAlpha(knob), 0);
        // A clear slot has grey value 0 and nothing can be darker, so for that case only the
        // knob's alpha is checked.
        if (c.slot != 0u) {
            EXPECT_LT(qGray(knob), qGray(c.slot));
        }
    }
}

TEST(FontWellTest, TitleShowsTheRoundedSizeInTheWellsFontAndColour)
{
    FontWell well;
    struct Case {
        double points;
        const char *title;
        int stored;
    };
    // Rounding applies to the stored size as well as to the title: 12.6 becomes 13 in both, and
    // 12.4 becomes 12.
    for (const Case &c : {Case{13, " DejaVu Sans 13pt ", 13}, Case{12.6, " DejaVu Sans 13pt ", 13},
                          Case{12.4, " DejaVu Sans 12pt ", 12}}) {
        well.setFont(dejaVu(c.points));
        EXPECT_EQ(well.text(), QLatin1String(c.title));
        EXPECT_EQ(well.pointSize(), c.stored);
    }
    QFont bold = dejaVu(11);
    bold.setBold(true);
    EXPECT_EQ(FontWell::titleFor(bold), QStringLiteral(" DejaVu Sans Bold 11pt "));
    EXPECT_EQ(well.palette().color(QPalette::ButtonText), QColor(Qt::black));
    well.setColor(Qt::red);
    EXPECT_EQ(well.palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(well.font().family(), QStringLiteral("DejaVu Sans"));
}

TEST(FontWellTest, OneWellIsActiveAndClosingThePanelTurnsItOff)
{
    QWidget window;
    // The window owns both wells, so they are not deleted here.
    auto *first = new FontWell(&window);
    auto *second = new FontWell(&window);
    Recorder recorder;
    second->setDelegate(&recorder);
    window.show();
    first->click();
    EXPECT_TRUE(first->isActive());
    EXPECT_EQ(FontPanel::shared().target(), first);
    // No explicit deactivation comes first: activating the second well is what turns off the first
    // and moves both panels to the new target.
    second->click();
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(second->isActive());
    EXPECT_TRUE(FontPanel::shared().isVisible());
    EXPECT_EQ(FontPanel::shared().target(), second);
    EXPECT_EQ(ColorPanel::shared().target(), second);

    // The panels drive the active well only.
    ColorPanel::shared().dialog().setCurrentColor(Qt::blue);
    FontPanel::shared().dialog().setCurrentFont(dejaVu(20));
    EXPECT_EQ(second->color(), QColor(Qt::blue));
    EXPECT_EQ(second->pointSize(), 20);
    // One colour change and one font change make two reports. Only the second well has a delegate,
    // so the first well is checked by its colour instead.
    EXPECT_EQ(recorder.changed.size(), 2);
    EXPECT_NE(first->color(), QColor(Qt::blue));

    // The colour panel is brought up first so that its disappearance can be seen: closing the font
    // panel turns the well off, and that hides the colour panel and clears its target.
    ColorPanel::shared().orderFront();
    FontPanel::shared().dialog().close();
    EXPECT_FALSE(second->isActive());
    EXPECT_FALSE(ColorPanel::shared().isVisible());
    EXPECT_EQ(ColorPanel::shared().target(), nullptr);

    // Closing the well's window turns it off too.
    first->click();
    EXPECT_TRUE(first->isActive());
    window.close();
    EXPECT_FALSE(first->isActive());
    EXPECT_FALSE(FontPanel::shared().isVisible());
}

TEST(FontWellTest, AGoneWellLeavesNoTarget)
{
    auto well = std::make_unique<FontWell>();
    well->click();
    EXPECT_EQ(ColorPanel::shared().target(), well.get());
    // The well is destroyed while active. Both panels outlive it, so a target left set would be a
    // dangling pointer.
    well.reset();
    EXPECT_EQ(ColorPanel::shared().target(), nullptr);
    EXPECT_EQ(FontPanel::shared().target(), nullptr);
    // Another client's target is left alone by a well turning off.
    QObject other;
    // The idle well was never activated, so its deactivate() must not clear a target that belongs
    // to someone else.
    ColorPanel::shared().setTarget(&other, [](const QColor &) {});
    FontWell idle;
    idle.deactivate();
    EXPECT_EQ(ColorPanel::shared().target(), &other);
    // The target is a local object and the panel is shared, so it is withdrawn before the object
    // goes out of scope.
    ColorPanel::shared().clearTarget(&other);
    FontPanel::shared().orderOut();
}

#include "controls_test.moc"
