// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm tile of DrawUtils.

#include "framework/drawutils.h"

#include "framework/alarmtile_p.h"
#include "framework/ctline.h"
#include "framework/textstyles.h"
#include "platform/text/datetemplates.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/graphics/image.h"

#include <QLocale>

#include <cmath>

using platform::GraphicsContext;
using platform::Rect;

namespace {

/// Seconds from 1970 to 1 January 2001, 00:00 UTC.
constexpr qint64 kReferenceDate = 978307200;

/// Draws `text` as one line centred in `box` with its baseline the line's descent above the box's
/// bottom.
void drawTextInBox(CTAttributedString text, const Rect &box, GraphicsContext &context)
{
    const CTLine line = corva::lineFittingWidth(text, box.width());
    if (!line.isValid())
        return;
    const double x = std::round(float((box.width() - line.width()) / 2 + box.minX()));
    const double baseline = box.minY() + box.height() - line.descent();
    for (const CTRun &run : line.glyphRuns())
        KTRunDraw(run, &context, {}, true, {x, baseline});
}

} // namespace

CTLine corva::lineFittingWidth(CTAttributedString &text, double width)
{
    CTLine line = CTTypesetter::singleLine(text);
    while (line.isValid() && line.width() > width && text.makeSmallerInRange({0, text.length()}))
        line = CTTypesetter::singleLine(text);
    return line;
}

void DrawUtils::drawAlarmForTimeInterval(double interval, const platform::Size &size, GraphicsContext &context)
{
    context.saveGState();
    // The image draws upright in any context, so no flip is needed for it here.
    const platform::Image tile = platform::Image::named(QStringLiteral("CorvaResources.bundle/KTAlarmTile"));
    if (!tile.isNull())
        context.drawImage(Rect(0, 0, size.width, size.height), tile);

    const QDateTime date = QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround((double(kReferenceDate) + interval) * 1000.0)));
    const QLocale locale;
    const QString dateText = platform::formatDateFromTemplate(date, QStringLiteral("MMMdEEEE"), locale);
    drawTextInBox(CTAttributedString(dateText, Style::alarmDateAttributes()), Rect(6, 8, 96, 9), context);

    const platform::FormattedTime time = platform::formatShortTime(date, locale);
    CTAttributedString timeText(time.text, Style::alarmTimeAttributes());
    if (time.dayPeriodLength > 0)
        timeText.setAttributes(Style::alarmAMPMAttributes(), {time.dayPeriodStart, time.dayPeriodLength});
    drawTextInBox(timeText, Rect(27, 18, 73, 24), context);
    context.restoreGState();
}
