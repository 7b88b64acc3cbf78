// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "settings/userdefaultskeys.h"

#include <QPointer>

#include <memory>

namespace {

// Reads and writes the program's settings as typed values over one injected defaults store.
// Readers that go through UserDefaultsKeys get the catalogue's fallback and range, those that ask
// the store directly get what it holds, and storedString and storedBool answer nothing when a key
// is unset. Apart from seedMissing and settleHeaderWindowSize, which write to the store
// themselves, the writers end in setValue, which compares with the stored object first. The store
// announces changes, and the constructor passes its signal on.
const QString kHeaderWindowSizeKey = QStringLiteral("HeaderWindowSize");

// A QPointer turns null by itself when the registered object is destroyed, so shared() then stops
// with its message instead of returning a dangling reference.
QPointer<Settings> g_registered;

} // namespace

Settings::Settings(platform::UserDefaults &defaults, QObject *parent)
    : QObject(parent),
      m_defaults(defaults)
{
    // Forwarding the store's own signal is why no setter here emits anything; an emit in setValue
    // as well would tell listeners twice.
    connect(&m_defaults, &platform::UserDefaults::valueChanged, this, &Settings::valueChanged);
}

Settings::~Settings() = default;

Settings &Settings::shared()
{
    if (!g_registered)
        qFatal("no shared Settings registered: the program's composition root makes them first");
    return *g_registered;
}

void Settings::setShared(Settings *settings)
{
    // Replaces whatever was registered before, without a check. After a null pointer, the next
    // shared() call ends the process.
    g_registered = settings;
}

bool Settings::seedMissing(const QVariantMap &seed)
{
    QVariantMap missing;
    for (auto it = seed.cbegin(); it != seed.cend(); ++it) {
        // Presence decides, not the value: a stored false or 0 is kept. With a seed of three keys,
        // one of them stored, the single setValues call below carries the other two.
        if (!m_defaults.contains(it.key()))
            missing.insert(it.key(), it.value());
    }
    // With nothing to add, the store is not asked to write, and that counts as success.
    if (missing.isEmpty())
        return true;
    return m_defaults.setValues(missing);
}

qint64 Settings::headerWindowSize() const
{
    return UserDefaultsKeys::integerValue(m_defaults, kHeaderWindowSizeKey);
}

qint64 Settings::settleHeaderWindowSize()
{
    const qint64 size = headerWindowSize();
    // Compares the ranged reading with the raw integer. With 250 stored, size is 100 and the raw
    // value 250, so 100 is written; with 40 stored both agree and nothing happens. The contains
    // check keeps an absent key absent, even where its fallback differs from the raw reading.
    if (m_defaults.contains(kHeaderWindowSizeKey) && m_defaults.integerForKey(kHeaderWindowSizeKey) != size)
        m_defaults.setInteger(size, kHeaderWindowSizeKey);
    return size;
}

bool Settings::floatOnTop() const
{
    return UserDefaultsKeys::boolValue(m_defaults, QStringLiteral("KTFloatOnTop"));
}

bool Settings::edgeBelowMenuBar() const
{
    return UserDefaultsKeys::boolValue(m_defaults, QStringLiteral("KTEdgeBelowMenuBar"));
}

double Settings::transparency(bool collapsed) const
{
    return UserDefaultsKeys::floatValue(m_defaults, collapsed ? QStringLiteral("KTNotesTransparencyCollapsed")
                                                              : QStringLiteral("KTNotesTransparency"));
}

bool Settings::setTransparency(bool collapsed, double alpha)
{
    return setRangedFloat(collapsed ? QStringLiteral("KTNotesTransparencyCollapsed") : QStringLiteral("KTNotesTransparency"), alpha);
}

double Settings::clickDelay() const
{
    return floatValue(QStringLiteral("KTClickDelay"));
}

// Only narrowed to single precision, not brought into a range here; clickDelay() applies the
// catalogue's rule when it reads.
bool Settings::setClickDelay(double seconds)
{
    return setFloat(QStringLiteral("KTClickDelay"), seconds);
}

qint64 Settings::iconSize() const
{
    return UserDefaultsKeys::integerValue(m_defaults, QStringLiteral("SKPIconSize"));
}

bool Settings::setIconSize(qint64 size)
{
    return setRangedInteger(QStringLiteral("SKPIconSize"), size);
}

qint64 Settings::iconSpacing() const
{
    return integerValue(QStringLiteral("SKPIconSpacing"));
}

qint64 Settings::gridFontSize() const
{
    return integerValue(QStringLiteral("KTSKPGridFontSize"));
}

qint64 Settings::listFontSize() const
{
    return integerValue(QStringLiteral("KTSKPListFontSize"));
}

// As with the other switches read through boolValue, an unset key answers the catalogue's
// fallback, which need not be false.
bool Settings::getOriginalIcon() const
{
    return boolValue(QStringLiteral("KTGetOriginalIcon"));
}

bool Settings::openFolderAliasInFinder() const
{
    return boolValue(QStringLiteral("KTOpenFolderAliasInFinder"));
}

bool Settings::includeRevealInFinder() const
{
    return boolValue(QStringLiteral("KTIncludeRevealInFinder"));
}

bool Settings::dimSmartFolderIcon() const
{
    return boolValue(QStringLiteral("KTDimSmartFolderIcon"));
}

qint64 Settings::listSize() const
{
    return integerValue(QStringLiteral("SKPListSize"));
}

// Written as given, unlike the icon size; listSize() applies the catalogue's rule on reading.
bool Settings::setListSize(qint64 size)
{
    return setInteger(QStringLiteral("SKPListSize"), size);
}

double Settings::hideAnimationSpeed() const
{
    return floatValue(QStringLiteral("KTHideAnimationSpeed"));
}

bool Settings::setHideAnimationSpeed(double seconds)
{
    return setRangedFloat(QStringLiteral("KTHideAnimationSpeed"), seconds);
}

double Settings::foldAnimationSpeed() const
{
    return floatValue(QStringLiteral("KTFoldAnimationSpeed"));
}

bool Settings::setFoldAnimationSpeed(double seconds)
{
    return setRangedFloat(QStringLiteral("KTFoldAnimationSpeed"), seconds);
}

bool Settings::autoHide() const
{
    return boolValue(QStringLiteral("KTAutoHide"));
}

bool Settings::canJoinAllSpaces() const
{
    return boolValue(QStringLiteral("KTCanJoinAllSpaces"));
}

bool Settings::foldingEffect() const
{
    return boolValue(QStringLiteral("KTFoldingEffect"));
}

bool Settings::expandWithMouseOver() const
{
    return boolValue(QStringLiteral("KTExpandWithMouseOver"));
}

bool Settings::bubblePreview() const
{
    return boolValue(QStringLiteral("KTBubblePreview"));
}

bool Settings::closeWhenInactive() const
{
    return boolValue(QStringLiteral("KTCloseWhenInactive"));
}

bool Settings::notesDisabled() const
{
    return boolValue(QStringLiteral("KTDisableNotes"));
}

bool Settings::miniFolderTitle() const
{
    return boolValue(QStringLiteral("KTMiniSKP"));
}

qint64 Settings::folderTitleThemeTag() const
{
    return integerValue(QStringLiteral("KTSKPThemeSelectedTag"));
}

qint64 Settings::defaultBackgroundColor() const
{
    return integerValue(QStringLiteral("KTDefaultBackgroundColor"));
}

bool Settings::setDefaultBackgroundColor(qint64 index)
{
    return setInteger(QStringLiteral("KTDefaultBackgroundColor"), index);
}

qint64 Settings::defaultNewNoteAnchor() const
{
    return integerValue(QStringLiteral("KTDefaultNewNoteAnchor"));
}

// Asks the store directly, so no catalogue fallback can stand in for a version that was never
// recorded.
QString Settings::appLastVersion() const
{
    return m_defaults.stringForKey(QStringLiteral("KTAppLastVersion"));
}

bool Settings::setAppLastVersion(const QString &version)
{
    return setValue(QStringLiteral("KTAppLastVersion"), version);
}

qint64 Settings::appLaunchCountForVersion() const
{
    return integerValue(QStringLiteral("KTAppLaunchCountForVersion"));
}

bool Settings::setAppLaunchCountForVersion(qint64 count)
{
    return setInteger(QStringLiteral("KTAppLaunchCountForVersion"), count);
}

bool Settings::appRatingDisplayed() const
{
    return boolValue(QStringLiteral("KTAppRatingDisplayed"));
}

bool Settings::setAppRatingDisplayed(bool displayed)
{
    return setBool(QStringLiteral("KTAppRatingDisplayed"), displayed);
}

// The key says "FirstRun", but true means that run is already over.
bool Settings::firstRunDone() const
{
    return boolValue(QStringLiteral("FirstRun"));
}

bool Settings::setFirstRunDone(bool done)
{
    return setBool(QStringLiteral("FirstRun"), done);
}

bool Settings::doubleClickWarningDismissed() const
{
    return boolValue(QStringLiteral("DoubleClickWarning"));
}

bool Settings::setDoubleClickWarningDismissed(bool dismissed)
{
    return setBool(QStringLiteral("DoubleClickWarning"), dismissed);
}

bool Settings::setDownloadedIOSVersion(bool downloaded)
{
    return setBool(QStringLiteral("DownloadedIOSVersion"), downloaded);
}

bool Settings::miniMenuIcon() const
{
    return boolValue(QStringLiteral("KTMiniMenuIcon"));
}

bool Settings::usesICloud() const
{
    return boolValue(QStringLiteral("KTDefaultUsesICloud"));
}

// Passing false on an unset key still stores it, because setValue compares with the stored object
// and not with the fallback. From then on usesICloudChosen() is true.
bool Settings::setUsesICloud(bool uses)
{
    return setBool(QStringLiteral("KTDefaultUsesICloud"), uses);
}

// Tests presence rather than the value, since a stored false is an answer too; usesICloud() alone
// cannot tell that from an unset key.
bool Settings::usesICloudChosen() const
{
    return m_defaults.contains(QStringLiteral("KTDefaultUsesICloud"));
}

QByteArray Settings::documentsFolderBookmark() const
{
    return m_defaults.dataForKey(QStringLiteral("KTDocumentControllerDocumentsFolderPath"));
}

// An empty bookmark does not remove the key: the QVariant made from it is not null, so setValue
// treats it as a value.
bool Settings::setDocumentsFolderBookmark(const QByteArray &bookmark)
{
    return setValue(QStringLiteral("KTDocumentControllerDocumentsFolderPath"), bookmark);
}

bool Settings::forcePlainText() const
{
    return boolValue(QStringLiteral("forcePlainText"));
}

std::optional<QString> Settings::defaultFontName() const
{
    return storedString(QStringLiteral("KTDefaultFontName"));
}

std::optional<QString> Settings::defaultFontFamilyName() const
{
    return storedString(QStringLiteral("KTDefaultFontFamilyName"));
}

qint64 Settings::defaultFontPointSize() const
{
    return integerValue(QStringLiteral("KTDefaultFontPointSize"));
}

// The store is changed key by key, so a listener that reads all three on the first signal can see
// the new family with the old name and size.
bool Settings::setDefaultFont(const QString &familyName, const QString &name, qint64 pointSize)
{
    // Each key is written, even when an earlier one failed to change.
    const bool family = setValue(QStringLiteral("KTDefaultFontFamilyName"), familyName);
    const bool named = setValue(QStringLiteral("KTDefaultFontName"), name);
    const bool size = setInteger(QStringLiteral("KTDefaultFontPointSize"), pointSize);
    // With the calls written inside this expression, || would stop at the first true one and leave
    // the later keys unwritten.
    return family || named || size;
}

std::optional<QString> Settings::defaultFontColor() const
{
    return storedString(QStringLiteral("KTDefaultFontColor"));
}

bool Settings::setDefaultFontColor(const QString &hex)
{
    return setValue(QStringLiteral("KTDefaultFontColor"), hex);
}

QString Settings::sortKey() const
{
    return m_defaults.stringForKey(QStringLiteral("KTSortKey"));
}

bool Settings::setSortKey(const QString &key)
{
    // In Qt 6 a QVariant that holds a null QString is not null itself, so a null key has to become
    // an empty QVariant for setValue to see a removal. An empty but non-null string is stored as a
    // value.
    return setValue(QStringLiteral("KTSortKey"), key.isNull() ? QVariant() : QVariant(key));
}

bool Settings::sortInAscending() const
{
    return boolValue(QStringLiteral("KTSortInAscending"));
}

bool Settings::setSortInAscending(bool ascending)
{
    return setBool(QStringLiteral("KTSortInAscending"), ascending);
}

qint64 Settings::folderStackType() const
{
    return integerValue(QStringLiteral("KTFolderStackType"));
}

bool Settings::setFolderStackType(qint64 type)
{
    return setInteger(QStringLiteral("KTFolderStackType"), type);
}

namespace {

// Reader and writer both take their key from here, so the two kinds of note cannot get mixed up
// between them.
QString windowSizeKey(bool rtf)
{
    return rtf ? QStringLiteral("DataModelWindowSizeRTFDocumentType") : QStringLiteral("DataModelWindowSize");
}

} // namespace

QString Settings::newNoteWindowSize(bool rtf) const
{
    return m_defaults.stringForKey(windowSizeKey(rtf));
}

bool Settings::setNewNoteWindowSize(bool rtf, const QString &size)
{
    return setValue(windowSizeKey(rtf), size);
}

QVariant Settings::storedShortcut(int index) const
{
    return value(UserDefaultsKeys::shortcutKey(index));
}

QStringList Settings::themeIdentifierOrder() const
{
    return m_defaults.stringArrayForKey(QStringLiteral("ThemeIdentifierOrder"));
}

// Replaces the whole list. Lists compare element by element, so the same keys in another order
// count as a change and are written.
bool Settings::setThemeIdentifierOrder(const QStringList &keys)
{
    return setValue(QStringLiteral("ThemeIdentifierOrder"), keys);
}

QStringList Settings::disabledCollectionPaths() const
{
    return m_defaults.stringArrayForKey(QStringLiteral("disabledCollectionPaths"));
}

bool Settings::setDisabledCollectionPaths(const QStringList &keys)
{
    return setValue(QStringLiteral("disabledCollectionPaths"), keys);
}

QStringList Settings::themeManagerRecents() const
{
    return m_defaults.stringArrayForKey(QStringLiteral("ThemeManagerRecents"));
}

bool Settings::setThemeManagerRecents(const QStringList &identifiers)
{
    return setValue(QStringLiteral("ThemeManagerRecents"), identifiers);
}

QString Settings::defaultThemeIdentifier() const
{
    return m_defaults.stringForKey(QStringLiteral("KTDefaultThemeIdentifier"));
}

bool Settings::setDefaultThemeIdentifier(const QString &identifier)
{
    return setValue(QStringLiteral("KTDefaultThemeIdentifier"), identifier);
}

QDateTime Settings::remoteFolderModificationDate() const
{
    // A missing or non-date value leaves the optional empty, and the default QDateTime that takes
    // its place is invalid; callers test isValid().
    return platform::plistDate(m_defaults.objectForKey(QStringLiteral("RemoteFolderModificationDate"))).value_or(QDateTime());
}

bool Settings::setRemoteFolderModificationDate(const QDateTime &date)
{
    return setValue(QStringLiteral("RemoteFolderModificationDate"), date);
}

qint64 Settings::edgeClickWindow(qint64 screenIndex) const
{
    return integerValue(UserDefaultsKeys::edgeClickWindowKey(screenIndex));
}

// The edges of a screen share one integer, so a caller that adds an edge has to pass the others
// along with it.
bool Settings::setEdgeClickWindow(qint64 screenIndex, qint64 edges)
{
    return setInteger(UserDefaultsKeys::edgeClickWindowKey(screenIndex), edges);
}

QVariant Settings::storedFolderGrants() const
{
    return value(QStringLiteral("KTAliasSolverWindowControllerBookmarks"));
}

bool Settings::setFolderGrants(const QByteArray &propertyList)
{
    return setValue(QStringLiteral("KTAliasSolverWindowControllerBookmarks"), propertyList);
}

// Takes the raw object that storedFolderGrants() returns, so data of an unexpected type can be
// kept as it was. The main key stays untouched, and a later call replaces what was set aside
// before.
bool Settings::setDamagedFolderGrants(const QVariant &stored)
{
    return setValue(QStringLiteral("KTAliasSolverWindowControllerBookmarks-damaged"), stored);
}

std::optional<bool> Settings::textCheck(TextCheck check) const
{
    // The enumerator's number selects the key, so TextCheck has to keep the order textCheckingKey
    // expects. Inserting an enumerator in the middle would make later ones read another switch's
    // stored value.
    return storedBool(UserDefaultsKeys::textCheckingKey(int(check)));
}

bool Settings::setTextCheck(TextCheck check, bool enabled)
{
    return setBool(UserDefaultsKeys::textCheckingKey(int(check)), enabled);
}

std::optional<bool> Settings::spellCheckingSwitch() const
{
    return storedBool(QStringLiteral("isContinuousSpellChecking"));
}

// This key is separate from the one behind TextCheck::ContinuousSpellChecking; writing one leaves
// the other as it was.
bool Settings::setSpellCheckingSwitch(bool enabled)
{
    return setBool(QStringLiteral("isContinuousSpellChecking"), enabled);
}

double Settings::defaultZoomFactor() const
{
    // Read past the catalogue, so callers must take 0 as "not set" and not as a zoom to apply.
    return m_defaults.doubleForKey(QStringLiteral("ZoomTextView_DefaultZoomFactor"));
}

bool Settings::setDefaultZoomFactor(double factor)
{
    return setFloat(QStringLiteral("ZoomTextView_DefaultZoomFactor"), factor);
}

std::optional<QString> Settings::backgroundColorSet(int index) const
{
    return storedString(UserDefaultsKeys::backgroundColorSetKey(index));
}

bool Settings::setBackgroundColorSet(int index, const QString &hex)
{
    return setValue(UserDefaultsKeys::backgroundColorSetKey(index), hex);
}

std::optional<QString> Settings::backgroundColorSetTitle(int index) const
{
    return storedString(UserDefaultsKeys::backgroundColorSetTitleKey(index));
}

bool Settings::setBackgroundColorSetTitle(int index, const QString &title)
{
    return setValue(UserDefaultsKeys::backgroundColorSetTitleKey(index), title);
}

bool Settings::preferenceAlertDismissed(const QString &noticeKey) const
{
    return m_defaults.boolForKey(UserDefaultsKeys::preferenceAlertKey(noticeKey));
}

bool Settings::setPreferenceAlertDismissed(const QString &noticeKey, bool dismissed)
{
    return setBool(UserDefaultsKeys::preferenceAlertKey(noticeKey), dismissed);
}

QVariant Settings::storedLaunchOnStartup() const
{
    return value(QStringLiteral("KTLaunchOnStartup"));
}

bool Settings::setLaunchOnStartup(bool launch)
{
    return setBool(QStringLiteral("KTLaunchOnStartup"), launch);
}

// Undoes a change exactly: keep the result of storedLaunchOnStartup() before setLaunchOnStartup(),
// then hand it back here. If the key was absent, the null QVariant removes it again, where writing
// false would leave a choice nobody made.
bool Settings::setStoredLaunchOnStartup(const QVariant &stored)
{
    return setValue(QStringLiteral("KTLaunchOnStartup"), stored);
}

bool Settings::setFileManagerBookmark(FileManagerFile file, const std::optional<QByteArray> &bookmark)
{
    const QString key = file == FileManagerFile::TagList ? QStringLiteral("FinderTagBookmark")
                                                         : QStringLiteral("FinderPreferences");
    // A missing bookmark becomes a null QVariant, which setValue takes as removal; one that is
    // present but empty is passed on as data.
    return setValue(key, bookmark ? QVariant(*bookmark) : QVariant());
}

bool Settings::boolValue(const QString &key) const
{
    return UserDefaultsKeys::boolValue(m_defaults, key);
}

qint64 Settings::integerValue(const QString &key) const
{
    return UserDefaultsKeys::integerValue(m_defaults, key);
}

double Settings::floatValue(const QString &key) const
{
    return UserDefaultsKeys::floatValue(m_defaults, key);
}

// Applies neither fallback nor range nor type check, so the caller has to cope with null and with
// unexpected types.
QVariant Settings::value(const QString &key) const
{
    return m_defaults.objectForKey(key);
}

bool Settings::setBool(const QString &key, bool value)
{
    return setValue(key, QVariant(value));
}

bool Settings::setInteger(const QString &key, qint64 value)
{
    // The QVariant holds a qint64, and setValue compares types as well. The same number stored
    // under another type is therefore rewritten and reported as a change.
    return setValue(key, QVariant(value));
}

bool Settings::setFloat(const QString &key, double value)
{
    // Narrows to float and widens again: 0.1 becomes about 0.10000000149. The result is the same
    // each time, so setting 0.1 again matches the stored double and is no change; comparing the
    // unnarrowed 0.1 would report one every time.
    return setValue(key, QVariant(static_cast<double>(static_cast<float>(value))));
}

bool Settings::setRangedInteger(const QString &key, qint64 value)
{
    const UserDefaultsKeys::CatalogueEntry *entry = UserDefaultsKeys::entryForKey(key);
    // A key outside the catalogue is stored as given. The detour through double is exact for whole
    // numbers up to 2^53 in size, and the conversion back cuts off any fraction.
    return setInteger(key, entry ? qint64(UserDefaultsKeys::effectiveNumber(*entry, double(value))) : value);
}

bool Settings::setRangedFloat(const QString &key, double value)
{
    const UserDefaultsKeys::CatalogueEntry *entry = UserDefaultsKeys::entryForKey(key);
    // The range is applied before setFloat narrows, so what setValue compares is the value that
    // would really be stored.
    return setFloat(key, entry ? UserDefaultsKeys::effectiveNumber(*entry, value) : value);
}

std::optional<QString> Settings::storedString(const QString &key) const
{
    const QVariant stored = m_defaults.objectForKey(key);
    // Without the type check, toString() would turn a stored number 12 into "12". An absent key
    // gives a null object, which is no string either and leaves here too; a stored empty string is
    // still an answer.
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

std::optional<bool> Settings::storedBool(const QString &key) const
{
    // boolForKey by itself returns a plain bool, which cannot tell a stored false from an unset
    // key. Unlike storedString, this does not check the type and leaves the conversion to the
    // store.
    if (!m_defaults.contains(key))
        return std::nullopt;
    return m_defaults.boolForKey(key);
}

bool Settings::setValue(const QString &key, const QVariant &value)
{
    // The raw object is compared, not the catalogue's reading. Setting an unset key to its own
    // fallback value is therefore a change: it is written and answers true.
    const QVariant stored = m_defaults.objectForKey(key);
    // Removing an absent key changes nothing. If just one side is null, a key is being added or
    // removed, and both tests let it through to the write.
    if (stored.isNull() && value.isNull())
        return false;
    // Same type and same value: nothing to tell anyone. (A boolean stored as 1 and set to true is
    // rewritten, so that the stored type follows the writer.)
    if (!stored.isNull() && !value.isNull() && stored.typeId() == value.typeId() && stored == value)
        return false;
    m_defaults.setObject(value, key);
    // True says that the value differed and was handed to the store, not that it reached the disk;
    // seedMissing's answer means something else.
    return true;
}
