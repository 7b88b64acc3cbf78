// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every user-defaults key of the application: how it is stored, what an absent key reads as,
// and the range the code keeps it in.

#include <QString>
#include <QStringView>

#include <span>

namespace platform {
class UserDefaults;
}

namespace UserDefaultsKeys {

enum class StoredType { Boolean, Integer, Float, String, Data, Array, Dictionary, Date, Number };

/// What a reader does with a number outside [minimum, maximum].
enum class RangeRule {
    None,     ///< any value is used as stored
    Clamp,    ///< the nearest bound is used
    Fallback, ///< the fallback is used
    Maximum,  ///< the maximum is used
};

struct CatalogueEntry {
    /// The key's exact text; a family of keys holds its placeholder ("KTEdgeClickWindow-%ld").
    const char *key;
    StoredType type;
    /// What an absent key (or a number that is not finite) reads as, for the number types.
    double fallback = 0.0;
    RangeRule rule = RangeRule::None;
    double minimum = 0.0;
    double maximum = 0.0;
};

/// The whole catalogue, in the order of the settings' panes.
[[nodiscard]] std::span<const CatalogueEntry> catalogue();

/// The entry of a key, also for members of a family ("KTEdgeClickWindow-2", "PreferenceAlert_X");
/// nullptr for a key the application does not use.
[[nodiscard]] const CatalogueEntry *entryForKey(QStringView key);

/// The number a reader uses for a stored number: the fallback for NaN or infinity, then the
/// range rule applied.
[[nodiscard]] double effectiveNumber(const CatalogueEntry &entry, double stored);

/// Typed reads that apply the fallback of an absent key and the key's range.
/// Panes that show the stored number as it is (a font size of 20 shows 20) read it directly.
[[nodiscard]] bool boolValue(const platform::UserDefaults &defaults, const QString &key);
[[nodiscard]] qint64 integerValue(const platform::UserDefaults &defaults, const QString &key);
/// Stored floats are single precision: 0.7 reads back as 0.7f widened to double.
[[nodiscard]] double floatValue(const platform::UserDefaults &defaults, const QString &key);

/// Names of the keys that are families.
[[nodiscard]] QString edgeClickWindowKey(qint64 screenIndex);
[[nodiscard]] QString preferenceAlertKey(const QString &noticeKey);
[[nodiscard]] QString backgroundColorSetKey(int index);
[[nodiscard]] QString backgroundColorSetTitleKey(int index);
[[nodiscard]] QString shortcutKey(int index);
/// The note editor's text-checking switches, 0 to 8 in the order of Settings::TextCheck.
[[nodiscard]] QString textCheckingKey(int index);

} // namespace UserDefaultsKeys
