// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/uigraphics.h"

#include "platform/graphics/graphicscontext.h"

#include <QSizeF>

#include <optional>

using platform::GraphicsContext;

namespace {

// The one slot: a scope whose saved context the platform forgets when that context is destroyed,
// so the slot never restores a context that is gone.
std::optional<platform::CurrentContextScope> &slot()
{
    static std::optional<platform::CurrentContextScope> scope;
    return scope;
}

} // namespace

void UIGraphicsPushContext(GraphicsContext *context)
{
    if (slot()) {
        // Drop what the slot held: it is never restored.
        slot()->dismiss();
        slot().reset();
    }
    slot().emplace(context);
}

void UIGraphicsPopContext()
{
    if (slot()) {
        slot().reset();
        return;
    }
    platform::CurrentContextScope(nullptr).dismiss();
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
