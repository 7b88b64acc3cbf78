// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

/// A range of UTF-16 code units in a string.
struct StringRange {
    qsizetype location = 0;
    qsizetype length = 0;

    [[nodiscard]] constexpr qsizetype end() const { return location + length; }
    friend constexpr bool operator==(const StringRange &, const StringRange &) = default;
};
