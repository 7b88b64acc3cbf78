// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/data/bundle.h"

#include <QString>

#include <memory>

namespace corva {

/// The framework's resource bundle, or null (logged once per location) when it is missing.
[[nodiscard]] std::unique_ptr<platform::Bundle> openResourcesBundle();
/// `key` in `table` of `bundle`: the key itself when missing from the table, null without a bundle.
[[nodiscard]] QString lookup(const platform::Bundle *bundle, const QString &key, const QString &table);

} // namespace corva
