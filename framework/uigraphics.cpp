// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/uigraphics.h"

#include "platform/graphics/graphicscontext.h"

#include <QSizeF>

using platform::GraphicsContext;

namespace {

// The slot's context lives on the platform's saved-context stack, which drops a context when it
// is destroyed; a raw pointer kept here could outlive it. The flag says whether the top entry is ours.
bool s_slotFilled = false;

} // namespace

void UIGraphicsPushContext(GraphicsContext *context)
{
    GraphicsContext *const current = GraphicsContext::current();
    if (s_slotFilled) {
        // Drop what the slot held: it is never restored.
        GraphicsContext::restoreCurrent();
        GraphicsContext::setCurrent(current);
    }
    GraphicsContext::saveCurrent();
    s_slotFilled = true;
    GraphicsContext::setCurrent(context);
}

void UIGraphicsPopContext()
{
    if (!s_slotFilled) {
        GraphicsContext::setCurrent(nullptr);
        return;
    }
    s_slotFilled = false;
    GraphicsContext::restoreCurrent();
}

QString NSStringFromCGPoint(const platform::Point &point)
{
    return platform::toString(point);
}

QString NSStringFromCGSize(const platform::Size &size)
{
    return platform::toString(size);
}

QString NSStringFromCGRect(const platform::Rect &rect)
{
    return platform::toString(rect);
}

platform::Point CGPointFromString(const QString &string)
{
    return platform::pointFromString(string);
}

platform::Size CGSizeFromString(const QString &string)
{
    return platform::sizeFromString(string);
}

platform::Rect CGRectFromString(const QString &string)
{
    return platform::rectFromString(string);
}

namespace SizeValue {

QVariant valueWithCGSize(const platform::Size &size)
{
    return QVariant::fromValue(size);
}

platform::Size CGSizeValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<platform::Size>())
        return value.value<platform::Size>();
    if (value.metaType() == QMetaType::fromType<QSizeF>())
        return platform::fromQt(value.toSizeF());
    return {};
}

} // namespace SizeValue

namespace StringDrawing {

platform::Size drawAtPoint(const QString &string, const platform::Point &point, const QFont &font)
{
    // No colour attribute: the platform's default text colour, black.
    static const platform::Color textColor = platform::Color::calibratedWhite(0.0, 1.0);
    if (GraphicsContext *context = GraphicsContext::current())
        return context->drawString(string, point, font, textColor);
    return GraphicsContext::sizeOfString(string, font);
}

} // namespace StringDrawing
