// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace platform {

/// False when a dictionary key of the binary property list holds a NUL character. libplist stops the
/// process (an assertion) when it hands out such a key, so these lists are refused before parsing.
/// Anything that is not well-formed enough to tell answers true and is left to the parser.
[[nodiscard]] bool binaryPlistKeysAreClean(const QByteArray &data);

} // namespace platform
