// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixed text styles named after their roles (a font and a grey text colour each), and the attributes
// of plain text, which the user defaults may hold as a text archive.

#include "framework/ctattributedstring.h"
#include "platform/text/textattributes.h"

namespace Style {

/// The user default holding a text archive whose first character carries the plain-text attributes.
inline const QString PlainTextStyleViewControllerTextAttributes =
    QStringLiteral("PlainTextStyleViewControllerTextAttributes");

/// The system font, or its bold form, at `size`.
[[nodiscard]] CTFont systemFont(double size, bool bold = false);

[[nodiscard]] CTAttributes standardDetailedAttributes();
[[nodiscard]] CTAttributes checkboxDetailedAttributes();
[[nodiscard]] CTAttributes ubiquitousAttributes();
[[nodiscard]] CTAttributes folderAttributes();
/// Grey 0.333 text, not white, in the 22-point bold system font.
[[nodiscard]] CTAttributes whiteFolderAttributes();
[[nodiscard]] CTAttributes folderDetailedAttributes();
[[nodiscard]] CTAttributes navigationBarAttributes();
/// White 14-point bold text in text-view attributes.
[[nodiscard]] platform::TextAttributes timeStampAttributes();
[[nodiscard]] CTAttributes alarmDateAttributes();
[[nodiscard]] CTAttributes alarmTimeAttributes();
[[nodiscard]] CTAttributes alarmAMPMAttributes();
[[nodiscard]] CTAttributes iCloudStatusDetailedAttributes();

/// The first character's attributes of the archive in the user default, converted to this form;
/// without a readable, non-empty archive there, the 18-point system font in black.
[[nodiscard]] CTAttributes plainTextAttributes();

} // namespace Style
