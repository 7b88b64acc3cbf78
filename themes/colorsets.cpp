// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/colorsets.h"

#include "framework/cgcoloradditions.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "settings/settings.h"
#include "settings/userdefaultskeys.h"

#include <QtGlobal>

#include <array>

namespace {

// The process's synced store, whichever it is at the moment of use.
class SyncedKeyValueStore final : public KeyValueStore
{
public:
    QVariant objectForKey(const QString &key) const override
    {
        return platform::UbiquitousKeyValueStore::defaultStore().objectForKey(key);
    }
    void setObject(const QVariant &value, const QString &key) override
    {
        platform::UbiquitousKeyValueStore::defaultStore().setObject(value, key);
    }
};

SyncedKeyValueStore g_synced;
// Null stands for g_synced. An installed store has to stay alive until it is replaced, since this
// pointer is used on every read and write.
KeyValueStore *g_store = nullptr;

struct BuiltIn {
    // Packed as 0xRRGGBB.
    std::uint32_t rgb;
    const char *title;
};
// The position in the table is the set's index. Too many entries would not compile, but too few
// would leave a null title, so change the table and ColorSets::count together.
constexpr std::array<BuiltIn, ColorSets::count> kBuiltIns{{
    {0xFEF38B, "Yellow"},
    {0xA0F2FE, "Blue"},
    {0xA6FF90, "Green"},
    {0xFDBABB, "Pink"},
    {0xA7BDFF, "Purple"},
    {0xEAEAEA, "Gray"},
}};

const BuiltIn &builtIn(int index)
{
    // An index out of range takes the nearest set: -1 gives Yellow and 9 gives Gray. Only the
    // built-in values are clamped this way; the key functions and the settings receive the index
    // unchanged.
    return kBuiltIns[size_t(qBound(0, index, ColorSets::count - 1))];
}

// The synced store decides when it holds a string (a value of another type counts as none, as it
// does for the note menu's colours), else this machine's copy; nothing when neither does.
std::optional<QString> storedValue(int index, bool title)
{
    const QString key = title ? ColorSets::titleKey(index) : ColorSets::colorKey(index);
    const QVariant synced = ColorSets::keyValueStore().objectForKey(key);
    // An empty string is still a string, so it hides the local copy.
    if (synced.typeId() == QMetaType::QString)
        return synced.toString();
    const Settings &settings = Settings::shared();
    return title ? settings.backgroundColorSetTitle(index) : settings.backgroundColorSet(index);
}

void writeBoth(int index, bool title, const QString &value)
{
    // Both copies must be written. storedValue asks the synced store first, so changing only the
    // settings would leave an older synced string in charge.
    Settings &settings = Settings::shared();
    if (title)
        settings.setBackgroundColorSetTitle(index, value);
    else
        settings.setBackgroundColorSet(index, value);
    ColorSets::keyValueStore().setObject(value, title ? ColorSets::titleKey(index) : ColorSets::colorKey(index));
}

} // namespace

namespace ColorSets {

KeyValueStore &keyValueStore()
{
    return g_store ? *g_store : g_synced;
}

void setKeyValueStore(KeyValueStore *store)
{
    g_store = store;
}

QString colorKey(int index)
{
    return UserDefaultsKeys::backgroundColorSetKey(index);
}

QString titleKey(int index)
{
    return UserDefaultsKeys::backgroundColorSetTitleKey(index);
}

platform::Color builtInColor(int index)
{
    return CGColorAdditions::colorWithRGBHex(builtIn(index).rgb);
}

QString builtInTitle(int index)
{
    return QString::fromLatin1(builtIn(index).title);
}

platform::Color color(int index)
{
    if (const auto stored = storedValue(index, false)) {
        if (const auto parsed = CGColorAdditions::colorWithHexString(*stored))
            return *parsed;
    }
    return builtInColor(index);
}

std::optional<QString> storedTitle(int index)
{
    return storedValue(index, true);
}

QString title(int index)
{
    // Only a missing name brings in the built-in one; a stored empty name is returned as it is.
    return storedTitle(index).value_or(builtInTitle(index));
}

void setColor(int index, const platform::Color &color)
{
    // A colour that has no hexadecimal form is not written, and both stores keep their earlier
    // value.
    if (const auto hex = CGColorAdditions::hexadecimalValueOfAnNSColor(color))
        writeBoth(index, false, *hex);
}

void setTitle(int index, const std::optional<QString> &title)
{
    // No title means no change: a name already stored is not removed, so this cannot restore the
    // built-in name.
    if (title)
        writeBoth(index, true, *title);
}

} // namespace ColorSets
