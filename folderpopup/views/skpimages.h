// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder popup's pictures from the application's resources: "<name>.png", or "<name>@2x.png"
// (drawn at half its pixel size) when there is one. A missing picture is a null image.

#include <QImage>
#include <QString>

namespace SKPImages {

[[nodiscard]] QImage named(const QString &name);

} // namespace SKPImages
