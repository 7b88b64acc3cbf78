// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The six named note colours ("colour sets" 0 to 5). Each set is a colour and a name kept in two
// stores at once: the synced key-value store, so that the sets follow the user to other machines,
// and the user defaults (those of the settings service). Nothing is cached: every read asks the
// stores.

#include "platform/base/color.h"

#include <QString>
#include <QVariant>

#include <optional>

/// The synced key-value store as the colour sets see it.
class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;
    /// The stored value, a null QVariant when absent.
    [[nodiscard]] virtual QVariant objectForKey(const QString &key) const = 0;
    virtual void setObject(const QVariant &value, const QString &key) = 0;
};

namespace ColorSets {

inline constexpr int count = 6;

/// The store the sets read first: the process's synced key-value store unless another is installed.
[[nodiscard]] KeyValueStore &keyValueStore();
/// Installs the store (not owned; null puts back the process's synced store).
void setKeyValueStore(KeyValueStore *store);

/// "BGColorSet<index>" and "BGColorSetTitle<index>".
[[nodiscard]] QString colorKey(int index);
[[nodiscard]] QString titleKey(int index);

/// The set's built-in colour (set 0 is the note yellow FEF38B) and English name.
[[nodiscard]] platform::Color builtInColor(int index);
[[nodiscard]] QString builtInTitle(int index);

/// The store's string if it holds one, else the defaults' string if they do; the colour read from
/// it, or the built-in colour when there is none or it does not parse (the other store is not tried).
[[nodiscard]] platform::Color color(int index);
/// The name by the same order of stores; nothing when neither holds one.
[[nodiscard]] std::optional<QString> storedTitle(int index);
/// The stored name, or the built-in name.
[[nodiscard]] QString title(int index);

/// Writes the colour as "#rrggbb" under the set's colour key, in the defaults and then the store.
void setColor(int index, const platform::Color &color);
/// Writes the name (an empty name is a name) to both stores; nothing for no name.
void setTitle(int index, const std::optional<QString> &title);

} // namespace ColorSets
