// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Number conversions for values that come from files and go into them. Records are shared with
// other machines through synced folders, so every value is checked before it is narrowed.

#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace DataModelNumbers {

/// `v` as single precision: NaN gives 0, values past the float range give its largest value.
[[nodiscard]] inline float toFloat(double v)
{
    if (std::isnan(v))
        return 0.0f;
    constexpr double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -limit, limit));
}

/// Converted to single precision, then rounded to a whole number, halves away from zero.
[[nodiscard]] inline double roundedFloat(double v)
{
    return std::round(toFloat(v));
}

/// A member read leniently as a number: numbers, booleans, and strings that begin with a number
/// ("12abc" reads 12, "abc" 0). Never NaN or infinite.
[[nodiscard]] double numberValue(const QJsonValue &value);
/// As numberValue(), as an integer (truncated toward zero and clamped to the qint64 range).
[[nodiscard]] qint64 integerValue(const QJsonValue &value);
/// As numberValue(), as a flag: any number but 0.
[[nodiscard]] bool boolValue(const QJsonValue &value);

/// A location fraction as text: "." as the separator, at most four fraction digits, no trailing
/// zeros ("0.5", "1", "0", "0.1235").
[[nodiscard]] QString locationText(double v);

/// Standard Base64 broken into lines of 64 characters by CR LF, with no break at the end.
[[nodiscard]] QString base64Lines(const QByteArray &data);

} // namespace DataModelNumbers
