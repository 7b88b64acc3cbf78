// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// String lookup in the framework's resource bundle, "CorvaResources.bundle" directly inside the
// main bundle folder. The bundle is located afresh on every call, so a changed main bundle path
// (Bundle::setMainBundlePath) takes effect at once.

#include <QString>

/// The framework's resource bundle folder inside the current main bundle.
[[nodiscard]] QString corvaResourcesBundlePath();
/// `key` in the table "CorvaLocalizable": the key itself when the table or key is missing, a null
/// string when the resource bundle is missing.
[[nodiscard]] QString CorvaLocalizable(const QString &key);
/// The same lookup in the table "Emoji".
[[nodiscard]] QString CorvaEmojiLocalizable(const QString &key);
