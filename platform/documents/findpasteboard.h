// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The process-wide find string: what the last search looked for, shared by every find field.

#include <QString>

namespace platform::FindPasteboard {

/// Makes `string` the only content of the find pasteboard.
void setString(const QString &string);
[[nodiscard]] QString string();

} // namespace platform::FindPasteboard
