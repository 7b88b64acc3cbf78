// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/uicolor.h"

#include "framework/cgcoloradditions.h"
#include "platform/graphics/graphicscontext.h"
#include "framework/frameworklog.h"

using platform::Color;

namespace {

// Makes colours and applies them to the current graphics context. The grey and named factories
// start from a calibrated colour and pass through fromPlatform(), which converts it with
// CGColorAdditions before wrapping. colorWithRed() skips that step and wraps its device-RGB colour
// directly, so equal numbers given to both routes need not give equal colours.
UIColor fromPlatform(const Color &color)
{
    return UIColor(CGColorAdditions::CGColor(color));
}

} // namespace

void UIColor::set() const
{
    platform::GraphicsContext *context = platform::GraphicsContext::current();
    if (!context) {
        qCWarning(lcFramework) << "UIColor::set() without a current graphics context";
        return;
    }
    // Fill and stroke are set together, so shapes filled or outlined afterwards both use this
    // colour.
    context->setFillColor(m_color);
    context->setStrokeColor(m_color);
}

UIColor UIColor::colorWithRed(double red, double green, double blue, double alpha)
{
    return UIColor(Color::deviceRGB(red, green, blue, alpha));
}

UIColor UIColor::colorWithWhite(double white, double alpha)
{
    return fromPlatform(Color::calibratedWhite(white, alpha));
}

UIColor UIColor::blackColor()
{
    return fromPlatform(Color::calibratedWhite(0.0, 1.0));
}

UIColor UIColor::whiteColor()
{
    return fromPlatform(Color::calibratedWhite(1.0, 1.0));
}

UIColor UIColor::clearColor()
{
    return fromPlatform(Color::calibratedWhite(0.0, 0.0));
}

UIColor UIColor::grayColor()
{
    return fromPlatform(Color::calibratedWhite(0.5, 1.0));
}

UIColor UIColor::lightGrayColor()
{
    return fromPlatform(Color::calibratedWhite(2.0 / 3.0, 1.0));
}

UIColor UIColor::redColor()
{
    return fromPlatform(Color::calibratedRGB(1.0, 0.0, 0.0, 1.0));
}
