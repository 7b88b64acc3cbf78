// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pictures of the preferences toolbar, all drawn here in one style so that they match and line
// up: sliders ("ToolbarGeneral"), a note tab on a screen edge ("PinSample1"), a folder popup's grid
// ("ToolbarSKP"), a key with a modifier sign ("KeyBinding") and an "i" in a circle ("ToolbarInfo").
// Each is drawn for the size and screen scale it is shown at, never scaled from another size.

#include <QIcon>
#include <QString>

namespace ToolbarImages {

/// The picture of `name`, drawn at whatever size and scale it is asked for; a null icon for other names.
[[nodiscard]] QIcon image(const QString &name);

} // namespace ToolbarImages
