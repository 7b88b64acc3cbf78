// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pictures of the preferences toolbar that the desktop's icon theme has no counterpart for,
// drawn here: a note tab on a screen edge ("PinSample1"), a folder popup's grid ("ToolbarSKP") and
// a key with a modifier sign ("KeyBinding").

#include <QIcon>
#include <QString>

namespace ToolbarImages {

/// The picture of `name`, at 32 and 64 pixels; a null icon for other names.
[[nodiscard]] QIcon image(const QString &name);

} // namespace ToolbarImages
