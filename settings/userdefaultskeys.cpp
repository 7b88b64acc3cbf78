// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/userdefaultskeys.h"

#include "platform/data/userdefaults.h"

#include <QVariant>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>

namespace UserDefaultsKeys {

namespace {

using T = StoredType;
using R = RangeRule;

// clang-format off
constexpr CatalogueEntry kCatalogue[] = {
    // Window behaviour
    {"KTFloatOnTop", T::Boolean},
    {"KTEdgeBelowMenuBar", T::Boolean},
    {"KTAutoHide", T::Boolean},
    {"KTCanJoinAllSpaces", T::Boolean},
    {"KTShowInMissionControl", T::Boolean},
    {"KTMiniMenuIcon", T::Boolean},
    {"KTLaunchOnStartup", T::Boolean},
    {"KTExpandWithMouseOver", T::Boolean},
    {"KTBubblePreview", T::Boolean},
    {"KTFoldingEffect", T::Boolean},
    {"KTCloseWhenInactive", T::Boolean},
    {"KTHideAnimationSpeed", T::Float, 0.0, R::Clamp, 0.0, 0.5},
    {"KTFoldAnimationSpeed", T::Float, 0.0, R::Clamp, 0.0, 0.5},
    {"KTEdgeClickWindow-%ld", T::Integer},
    // Notes
    // Every value past 100 and every negative one is taken as 100 (an unsigned reading).
    {"HeaderWindowSize", T::Integer, 0.0, R::Maximum, 0.0, 100.0},
    {"KTNotesTransparency", T::Float, 1.0, R::Clamp, 0.0, 1.0},
    {"KTNotesTransparencyCollapsed", T::Float, 1.0, R::Clamp, 0.0, 1.0},
    {"KTDefaultFontName", T::String},
    {"KTDefaultFontFamilyName", T::String},
    {"KTDefaultFontPointSize", T::Integer},
    {"KTDefaultFontColor", T::String},
    {"KTClickDelay", T::Float},
    {"KTDefaultUsesICloud", T::Boolean},
    {"KTDocumentControllerDocumentsFolderPath", T::Data},
    {"forcePlainText", T::Boolean},
    {"KTDisableNotes", T::Boolean},
    {"BGColorSet%d", T::String},
    {"BGColorSetTitle%d", T::String},
    {"KTDefaultBackgroundColor", T::Integer},
    {"DataModelWindowSize", T::String},
    {"DataModelWindowSizeRTFDocumentType", T::String},
    // Folder popup
    {"SKPIconSize", T::Integer, 0.0, R::Clamp, 60.0, 256.0},
    {"SKPIconSpacing", T::Integer, 0.0, R::Clamp, 0.0, 100.0},
    {"SKPListSize", T::Integer},
    {"KTMiniSKP", T::Boolean},
    {"KTGetOriginalIcon", T::Boolean},
    {"KTSKPThemeSelectedTag", T::Integer},
    {"KTSKPGridFontSize", T::Integer, 13.0, R::Fallback, 3.0, 16.0},
    {"KTSKPListFontSize", T::Integer, 14.0, R::Fallback, 3.0, 16.0},
    {"KTSKPOpacity", T::Float, 0.0, R::Clamp, 0.2, 1.0},
    {"KTIncludeRevealInFinder", T::Boolean},
    {"KTOpenFolderAliasInFinder", T::Boolean},
    {"KTDimSmartFolderIcon", T::Boolean},
    {"KTSortKey", T::String},
    {"KTFolderStackType", T::Integer},
    {"KTSortInAscending", T::Boolean},
    {"KTAliasSolverWindowControllerBookmarks", T::Array},
    // Keyboard shortcuts
    {"KTShortcut-%d", T::Dictionary},
    {"KTDefaultNewNoteAnchor", T::Integer, 0.0, R::Fallback, 0.0, 3.0},
    // Application state
    {"PreferenceAlert_%@", T::Boolean},
    {"FinderTagBookmark", T::Data},
    {"FinderPreferences", T::Data},
    {"FirstRun", T::Boolean},
    {"KTAppLastVersion", T::String},
    {"KTAppLaunchCountForVersion", T::Integer},
    {"KTAppRatingDisplayed", T::Boolean},
    {"CompatibilityWarning", T::Boolean},
    {"DoubleClickWarning", T::Boolean},
    {"DownloadedIOSVersion", T::Boolean},
    // Note editor
    {"KTTextViewWindow-ContinuousSpellCheckingEnabled", T::Number},
    {"KTTextViewWindow-AutomaticSpellingCorrectionEnabled", T::Number},
    {"KTTextViewWindow-GrammarCheckingEnabled", T::Number},
    {"KTTextViewWindow-AutomaticLinkDetectionEnabled", T::Number},
    {"KTTextViewWindow-AutomaticQuoteSubstitutionEnabled", T::Number},
    {"KTTextViewWindow-AutomaticDashSubstitutionEnabled", T::Number},
    {"KTTextViewWindow-AutomaticDataDetectionEnabled", T::Number},
    {"KTTextViewWindow-AutomaticTextReplacementEnabled", T::Number},
    {"KTTextViewWindow-SmartInsertDeleteEnabled", T::Number},
    {"ZoomTextView_DefaultZoomFactor", T::Float},
    {"isContinuousSpellChecking", T::Boolean},
    {"NumberPagesWhenPrinting", T::Boolean},
    {"WrapToFitWhenPrinting", T::Boolean},
    // Themes and the shared library
    {"ThemeIdentifierOrder", T::Array},
    {"ThemeManagerRecents", T::Array},
    {"KTDefaultThemeIdentifier", T::String},
    {"disabledCollectionPaths", T::Array},
    {"RemoteFolderModificationDate", T::Date},
    {"PlainTextStyleViewControllerTextAttributes", T::Data},
};
// clang-format on

// A family's placeholder and what a member may put in its place.
bool matchesFamily(QLatin1StringView pattern, QStringView key)
{
    // The first percent sign splits the pattern: what precedes it is literal prefix, what follows
    // is the placeholder, which therefore has to end the pattern. "KTEdgeClickWindow-%ld" gives
    // "KTEdgeClickWindow-" and "%ld". An entry without a percent sign is no family and can only
    // match exactly.
    const qsizetype at = pattern.indexOf(u'%');
    if (at < 0)
        return false;
    const QLatin1StringView prefix = pattern.first(at);
    const QLatin1StringView placeholder = pattern.sliced(at);
    // The bare prefix is refused: "KTShortcut-" with nothing after it belongs to no family.
    if (!key.startsWith(prefix) || key.size() == prefix.size())
        return false;
    const QStringView rest = key.sliced(prefix.size());
    if (placeholder == QLatin1StringView("%@"))
        return true;
    // %d and %ld: a decimal number, as the key's writer formats it.
    bool ok = false;
    (void)rest.toLongLong(&ok);
    // toLongLong() also takes a leading plus sign and surrounding blanks, which QString::number()
    // does not write, so "KTShortcut-+3" and "KTShortcut- 3" are turned down while "KTShortcut-3"
    // passes. The number test also keeps overlapping prefixes apart: for "BGColorSetTitle3" the
    // pattern "BGColorSet%d" leaves "Title3", which is no number, and "BGColorSetTitle%d" gets the
    // match.
    return ok && !rest.startsWith(u'+') && !rest.contains(u' ');
}

} // namespace

std::span<const CatalogueEntry> catalogue()
{
    // The table is a namespace-scope constant, so this span and the pointers from entryForKey()
    // stay valid for the whole run and need no owner.
    return kCatalogue;
}

const CatalogueEntry *entryForKey(QStringView key)
{
    // Exact names are tried over the whole table before any family, so a key with its own entry
    // cannot be caught by a family whose prefix it shares. A pattern passed as it stands, such as
    // "KTShortcut-%d", is found here too.
    for (const CatalogueEntry &entry : kCatalogue) {
        const QLatin1StringView name(entry.key);
        if (name == key)
            return &entry;
    }
    for (const CatalogueEntry &entry : kCatalogue) {
        if (matchesFamily(QLatin1StringView(entry.key), key))
            return &entry;
    }
    return nullptr;
}

double effectiveNumber(const CatalogueEntry &entry, double stored)
{
    // This has to come before the rules: NaN compares false with both bounds, so Clamp, Fallback
    // and Maximum would all let it through, and an infinity would turn into a bound instead of the
    // fallback.
    if (!std::isfinite(stored))
        return entry.fallback;
    switch (entry.rule) {
    case RangeRule::None:
        return stored;
    case RangeRule::Clamp:
        // Both bounds are allowed values. With KTHideAnimationSpeed (0 to 0.5), 0.8 gives 0.5, -1
        // gives 0 and 0.3 stays. An entry with this rule needs minimum <= maximum, which
        // std::clamp requires.
        return std::clamp(stored, entry.minimum, entry.maximum);
    case RangeRule::Fallback:
        // Outside the range the stored number is dropped, not moved to the nearest bound: for
        // KTSKPGridFontSize (3 to 16, fallback 13) a stored 20 gives 13, while 16 stays 16.
        return stored < entry.minimum || stored > entry.maximum ? entry.fallback : stored;
    case RangeRule::Maximum:
        return stored < entry.minimum || stored > entry.maximum ? entry.maximum : stored;
    }
    return stored;
}

namespace {

// A stored real that is NaN or infinite (or too large for the single precision floats are kept
// in) is no number at all.
bool storedNonFinite(const QVariant &value)
{
    // Only stored reals are examined. A value of another type, such as an integer or a string,
    // passes on to the typed read of the defaults.
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return false;
    const double d = value.toDouble();
    // The second test catches doubles that are finite but would not survive the narrowing in
    // floatValue(): 1e300 is a valid double, yet lies far above the largest float, about 3.4e38.
    return !std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max();
}

} // namespace

bool boolValue(const platform::UserDefaults &defaults, const QString &key)
{
    const CatalogueEntry *entry = entryForKey(key);
    const QVariant stored = defaults.objectForKey(key);
    // The object itself is looked up first, so that an absent key can be told from a stored false.
    // A key without an entry reads false here, as does one whose fallback is 0.
    if (!stored.isValid() || storedNonFinite(stored))
        return entry && entry->fallback != 0.0;
    return defaults.boolForKey(key);
}

qint64 integerValue(const platform::UserDefaults &defaults, const QString &key)
{
    const CatalogueEntry *entry = entryForKey(key);
    const QVariant stored = defaults.objectForKey(key);
    // The fallback is returned as it stands, without the range rule: an absent SKPIconSize reads
    // 0, while a stored 0 goes through Clamp and reads 60.
    if (!stored.isValid() || storedNonFinite(stored))
        return entry ? static_cast<qint64>(entry->fallback) : 0;
    const qint64 value = defaults.integerForKey(key);
    // Returning early keeps the full 64 bits, since a double holds integers exactly only up to
    // 2^53. For the keys with a rule the detour through double is harmless: their bounds are
    // small, and a huge value is replaced in any case.
    if (!entry || entry->rule == RangeRule::None)
        return value;
    return static_cast<qint64>(effectiveNumber(*entry, static_cast<double>(value)));
}

double floatValue(const platform::UserDefaults &defaults, const QString &key)
{
    const CatalogueEntry *entry = entryForKey(key);
    const QVariant stored = defaults.objectForKey(key);
    if (!stored.isValid() || storedNonFinite(stored))
        return entry ? entry->fallback : 0.0;
    // The number is narrowed before the range rule, so the rule judges the same single-precision
    // value the caller receives. storedNonFinite() has already turned away reals too large for the
    // cast.
    const double value = static_cast<double>(static_cast<float>(defaults.doubleForKey(key)));
    return entry ? effectiveNumber(*entry, value) : value;
}

// The text built here must keep to the family's pattern in the table, or entryForKey() no longer
// finds the key and its type and range are lost. Screen 2 gives "KTEdgeClickWindow-2". The same
// holds for the builders below.
QString edgeClickWindowKey(qint64 screenIndex)
{
    return QStringLiteral("KTEdgeClickWindow-") + QString::number(screenIndex);
}

// The notice key must not be empty: the bare prefix matches no family, so entryForKey() would
// return nullptr for it.
QString preferenceAlertKey(const QString &noticeKey)
{
    return QStringLiteral("PreferenceAlert_") + noticeKey;
}

QString backgroundColorSetKey(int index)
{
    return QStringLiteral("BGColorSet") + QString::number(index);
}

QString backgroundColorSetTitleKey(int index)
{
    return QStringLiteral("BGColorSetTitle") + QString::number(index);
}

QString shortcutKey(int index)
{
    return QStringLiteral("KTShortcut-") + QString::number(index);
}

QString textCheckingKey(int index)
{
    // The position in this list is the index callers pass, so a reordering would make one switch
    // read and write another's stored value. These keys are no family: each full name has its own
    // row in the table, and index 0 gives "KTTextViewWindow-ContinuousSpellCheckingEnabled".
    static const char *const names[] = {
        "ContinuousSpellChecking", "AutomaticSpellingCorrection", "GrammarChecking",
        "AutomaticLinkDetection",  "AutomaticQuoteSubstitution",  "AutomaticDashSubstitution",
        "AutomaticDataDetection",  "AutomaticTextReplacement",    "SmartInsertDelete",
    };
    // Callers must keep the index within 0 to 8, as Qt's assertions are active only in builds that
    // enable them.
    Q_ASSERT(index >= 0 && index < int(std::size(names)));
    return QStringLiteral("KTTextViewWindow-") + QLatin1String(names[index]) + QStringLiteral("Enabled");
}

} // namespace UserDefaultsKeys
