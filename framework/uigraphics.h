// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one-slot graphics-context switch, geometry text forms, size values and string drawing
// under the names drawing code uses.

#include "platform/base/geometry.h"

#include <QFont>
#include <QString>
#include <QVariant>

namespace platform {
class GraphicsContext;
}

/// Saves the current graphics context in the one slot (dropping whatever the slot held) and makes
/// `context` current. The slot never outlives a destroyed context: that one is simply forgotten.
void UIGraphicsPushContext(platform::GraphicsContext *context);
/// Makes the context in the slot current (none when the slot is empty) and empties the slot.
/// Two pushes and one pop restore what was current at the second push.
void UIGraphicsPopContext();

/// "{x, y}", "{w, h}" and "{{x, y}, {w, h}}".
[[nodiscard]] QString NSStringFromCGPoint(const platform::Point &point);
[[nodiscard]] QString NSStringFromCGSize(const platform::Size &size);
[[nodiscard]] QString NSStringFromCGRect(const platform::Rect &rect);
/// Lenient readers of those forms: numbers in order, missing ones zero.
[[nodiscard]] platform::Point CGPointFromString(const QString &string);
[[nodiscard]] platform::Size CGSizeFromString(const QString &string);
[[nodiscard]] platform::Rect CGRectFromString(const QString &string);

namespace SizeValue {

/// A value holding `size`.
[[nodiscard]] QVariant valueWithCGSize(const platform::Size &size);
/// The size a value holds (a platform::Size or a QSizeF); zero for any other value.
[[nodiscard]] platform::Size CGSizeValue(const QVariant &value);

} // namespace SizeValue

namespace StringDrawing {

/// Draws `string` in one line with `font` and the default text colour into the current context,
/// its box's origin corner at `point`, and answers the box's size (also without a context).
platform::Size drawAtPoint(const QString &string, const platform::Point &point, const QFont &font);

} // namespace StringDrawing
