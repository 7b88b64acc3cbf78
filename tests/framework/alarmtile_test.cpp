// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/alarmtile_p.h"
#include "framework/drawutils.h"

#include "framework/textstyles.h"
#include "platform/text/datetemplates.h"
#include "platform/graphics/graphicscontext.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

/// 2024-03-05 21:41 UTC as seconds after 1 January 2001.
constexpr double kEvening = 1709674860.0 - 978307200.0;

} // namespace

// Checks that the reported day period range covers the marker together with the blank that
// separates it from the hour, so a caller can style both with one start and length.
TEST(AlarmTile, DayPeriodMarkerByLocale)
{
    const QDateTime evening = QDateTime::fromSecsSinceEpoch(1709674860, QTimeZone::utc());
    struct Case {
        const char *locale;
        QString marker; // with its blank; empty: none
        bool first;
    };
    const Case cases[] = {
        {"en_US", QStringLiteral("PM"), false},
        {"de_DE", QString(), false},
        {"ko_KR", QStringLiteral("오후"), true},
    };
    for (const Case &c : cases) {
        const auto time = platform::formatShortTime(evening.toLocalTime(), QLocale(QString::fromLatin1(c.locale)));
        ASSERT_FALSE(time.text.isEmpty()) << c.locale;
        const QString marked = time.text.mid(time.dayPeriodStart, time.dayPeriodLength);
        if (c.marker.isEmpty()) {
            // A locale without a marker reports length 0. The loop moves on here because marked is
            // then empty and marked.at(0) below needs a character.
            EXPECT_EQ(time.dayPeriodLength, 0) << c.locale << " " << time.text.toStdString();
            continue;
        }
        EXPECT_EQ(marked.trimmed(), c.marker) << c.locale;
        // Korean writes the marker first: the hour is never styled as the marker.
        EXPECT_EQ(time.dayPeriodStart == 0, c.first) << c.locale;
        // With the marker last, the range starts at the blank: "PM" is found as a blank plus "PM",
        // which is why the comparison above trims.
        if (!c.first) {
            EXPECT_TRUE(marked.at(0).isSpace());
        }
    }
    // The template names only the fields. Their order and punctuation belong to the locale, so
    // just the parts are looked for.
    const QString date = platform::formatDateFromTemplate(evening, "MMMdEEEE", QLocale("en_US"));
    EXPECT_TRUE(date.contains("Mar")) << date.toStdString();
    EXPECT_TRUE(date.contains("5"));
}

// The font size is read back from the string that was passed in, so the fitting has to leave the
// size it chose there.
TEST(AlarmTile, LinesShrinkToFitAndStopAtTheSmallestSize)
{
    CTAttributedString fits(QStringLiteral("Tue, Mar 5"), Style::alarmDateAttributes());
    const CTLine line = corva::lineFittingWidth(fits, 96);
    EXPECT_LE(line.width(), 96);
    EXPECT_EQ(fits.attributesAt(0).font->pointSize(), 11);

    // 200 wide letters cannot fit 73 points at any readable size. The shrinking must end at 6
    // points and return a line that is still too wide.
    CTAttributedString tooLong(QString(200, QLatin1Char('W')), Style::alarmTimeAttributes());
    const CTLine smallest = corva::lineFittingWidth(tooLong, 73);
    EXPECT_GT(smallest.width(), 73);
    EXPECT_EQ(tooLong.attributesAt(0).font->pointSize(), 6);

    // Without a font there is no size to reduce, yet a valid line must still come back.
    CTAttributedString fontless(QString(200, QLatin1Char('W')));
    EXPECT_TRUE(corva::lineFittingWidth(fontless, 10).isValid());
}

TEST(AlarmTile, DrawsTheTileAndBothLines)
{
    // The drawing call takes no locale, so the default is set around it. It is reset before the
    // first assertion that can leave the test early.
    QLocale::setDefault(QLocale("en_US"));
    platform::BitmapContext bitmap({108, 48}, 1.0, true);
    DrawUtils::drawAlarmForTimeInterval(kEvening, {108, 48}, bitmap.context());
    const QImage image = bitmap.finish();
    QLocale::setDefault(QLocale::c());
    // The tile picture fills the tile; the white date stands on its band, the black time below it.
    EXPECT_GT(qAlpha(image.pixel(54, 40)), 200);
    // Returns the leftmost and rightmost column with a matching pixel in rows top to bottom - 1,
    // or (-1, -1) if none matches.
    auto inkedColumns = [&](int top, int bottom, auto ink) {
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = top; y < bottom; ++y)
                if (ink(image.pixel(x, y))) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::pair(first, last);
    };
    const auto [dateFirst, dateLast] = inkedColumns(8, 17, [](QRgb p) { return qGray(p) > 235 && qRed(p) > 235; });
    // Stops here when no white pixel was found, since -1 would make the centre below meaningless.
    // 54 is half of the tile's 108.
    ASSERT_GE(dateFirst, 6);
    EXPECT_LE(dateLast, 102);
    EXPECT_NEAR((dateFirst + dateLast) / 2.0, 54, 3);
    const auto [timeFirst, timeLast] = inkedColumns(18, 42, [](QRgb p) { return qGray(p) < 60; });
    EXPECT_GE(timeFirst, 27);
    EXPECT_LE(timeLast, 100);
}
