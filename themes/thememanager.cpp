// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/thememanager.h"

#include "appsupport/applicationfolders.h"
#include "platform/data/bundle.h"
#include "platform/graphics/image.h"
#include "themes/themeslog.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "themes/notetheme.h"
#include "themes/svgcolor.h"
#include "themes/tabpicturecache.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"
#include "themes/titletheme.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Also the synced store's key for the default character.
const QString kDefaultThemeKey = QStringLiteral("KTDefaultThemeIdentifier");
// The registry key of the plain note prototype, also used in place of an empty key and answered by
// keyForTheme for themes of kind Theme.
const QString kThemeKey = QStringLiteral("Theme");
constexpr qsizetype kMaxRecents = 10;
// A few characters times four edges times the screens' scales and the note colours in use.
constexpr qsizetype kMaxCachedPictures = 256;
// The note yellow that SVG pictures carry: its substitute is exactly the colour a render uses.
constexpr KTPackedColor kNoteYellow = KTPackColor(0xFE, 0xF3, 0x8B);

// Not owned, and the destructor does not reset it: setSharedManager(nullptr) must be called before
// the registered manager is destroyed.
ThemeManager *g_registered = nullptr;

// An ID that is missing or not text gives an empty string rather than a converted value.
QString characterID(const KTThemeCharacter &c)
{
    const QVariant v = c.value(QStringLiteral("ID"));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QImage namedImage(const QString &name)
{
    const platform::Image image = platform::Image::named(name);
    if (image.isNull())
        return {};
    QImage pixels = image.qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Pixel width over stated width: 64 pixels for a width of 32 give a ratio of 2.0. The test
    // keeps a zero width from being divided by.
    if (image.size().width > 0)
        pixels.setDevicePixelRatio(pixels.width() / image.size().width);
    return pixels;
}

} // namespace

// m_customFolder is declared before m_sync, so the sync is built with a finished path. loadRecents
// comes after loadThemes because it looks its characters up in the collections. The
// collectionsDidLoad of this first load reaches nobody, since nothing can be connected yet; a
// listener has to read collections() once itself.
ThemeManager::ThemeManager(const QString &builtInFolder, const QString &customFolder)
    : m_builtInFolder(builtInFolder.isEmpty() ? platform::Bundle::main().resourcePath() : builtInFolder)
    , m_customFolder(customFolder.isEmpty() ? defaultCustomThemesFolder() : customFolder)
    , m_recents(std::make_unique<CharacterThemeEntry>())
    , m_sync(std::make_unique<KTFileSync>(m_customFolder))
{
    connect(m_sync.get(), &KTFileSync::syncDidEnd, this, &ThemeManager::syncDidEnd);
    loadThemes();
    loadRecents();
}

ThemeManager::~ThemeManager() = default;

ThemeManager &ThemeManager::sharedManager()
{
    if (!g_registered)
        qFatal("no shared ThemeManager registered: the program's composition root makes it first");
    return *g_registered;
}

// Themes are given the same pointer, so both sides change together, also to nullptr. Registering
// the same manager twice does not lengthen the registry: setTheme replaces its two entries and
// themeForKey finds the third.
void ThemeManager::setSharedManager(ThemeManager *manager)
{
    g_registered = manager;
    Theme::setSharedLibrary(manager);
    if (manager)
        manager->registerPrototypes();
}

QString ThemeManager::defaultCustomThemesFolder()
{
    return customThemesFolderPath();
}

// The order of these registrations counts, because keyForTheme answers the first key whose
// prototype has the right kind.
void ThemeManager::registerPrototypes()
{
    const QString blanks(11, QLatin1Char(' '));
    auto normal = std::make_unique<TitleTheme>(1.0);
    normal->setTitle(blanks);
    setTheme(std::move(normal), QStringLiteral("ktskp"));
    auto mini = std::make_unique<TitleTheme>(1.0);
    mini->setTitle(blanks);
    mini->setTitleThemeType(1);
    setTheme(std::move(mini), QStringLiteral("miniktskp"));
    // Registered before any character, so that every note theme's stored key is "Theme" in every
    // run, whichever note asks first.
    (void)themeForKey(kThemeKey);
}

// Never answers a new prototype for a key already registered. The pointer stays owned by the
// registry and lives until setTheme replaces that key or the manager goes.
Theme *ThemeManager::themeForKey(const QString &rawKey)
{
    const QString key = rawKey.isEmpty() ? kThemeKey : rawKey;
    for (auto &[k, theme] : m_registry) {
        if (k == key)
            return theme.get();
    }
    // The scale is read from the header size setting at the moment the prototype is made.
    auto theme = std::make_unique<NoteTheme>(themeScaleForHeaderSize(Settings::shared().headerWindowSize()));
    // "Theme" names the kind of theme, not a character.
    if (key != kThemeKey)
        theme->setIdentifier(key);
    // Fetched before the move on the next line, which leaves the local pointer empty.
    Theme *result = theme.get();
    m_registry.emplace_back(key, std::move(theme));
    return result;
}

// A known key keeps its place in the registry, so the order keyForTheme relies on stays the same.
// The old theme is destroyed, and with it the pointers handed out for that key.
void ThemeManager::setTheme(std::unique_ptr<Theme> theme, const QString &key)
{
    for (auto &[k, existing] : m_registry) {
        if (k == key) {
            existing = std::move(theme);
            return;
        }
    }
    m_registry.emplace_back(key, std::move(theme));
}

// Compares kinds and not identifiers, so a note theme registered under a character's key is still
// stored as "Theme". The null test is needed because setTheme stores whatever pointer it is given.
QString ThemeManager::keyForTheme(const Theme &theme) const
{
    if (theme.kind() == Theme::Kind::Theme)
        return kThemeKey;
    for (const auto &[k, prototype] : m_registry) {
        if (prototype && prototype->kind() == theme.kind())
            return k;
    }
    return {};
}

QList<Theme *> ThemeManager::allThemes() const
{
    QList<Theme *> out;
    for (const auto &entry : m_registry)
        out.append(entry.second.get());
    return out;
}

// The three caches are emptied together: m_pictures holds finished answers, so clearing the
// renderer's cache alone would still hand out the old pictures.
void ThemeManager::clearSVGCache()
{
    m_pictures.clear();
    ThemePictures::clearSVGCache();
    TabPictureCache::clear();
}

// Gathers the built-in collections and then the custom bundles in a local list, sorts it by the
// stored order and swaps it in at one point. That swap destroys the earlier entries, so no
// CharacterThemeEntry pointer from collections() or a lookup may be kept across this call.
void ThemeManager::loadThemes()
{
    const QStringList disabled = Settings::shared().disabledCollectionPaths();
    std::vector<std::unique_ptr<CharacterThemeEntry>> gathered;
    // Captures the list by reference, so it also sees collections added later in this same load.
    auto hasKey = [&gathered](const QString &key) {
        return std::any_of(gathered.begin(), gathered.end(), [&](const auto &e) { return e->key() == key; });
    };

    for (const QString &name : {QStringLiteral("Nubbleton"), QStringLiteral("Pins"), QStringLiteral("Tabs")}) {
        const QString folder = QDir(m_builtInFolder).filePath(name + QStringLiteral(".bundle"));
        // A built-in folder that is absent is passed over silently; one that is there but does not
        // load is logged.
        if (!QFileInfo(folder).isDir())
            continue;
        auto entry = std::make_unique<CharacterThemeEntry>();
        entry->setTitle(name);
        entry->setPath(folder);
        entry->setEditable(false);
        const bool loaded = entry->loadTheme();
        entry->setOn(!disabled.contains(entry->key()));
        if (loaded)
            gathered.push_back(std::move(entry));
        else
            qCWarning(lcThemes) << "Built-in theme collection" << name << "did not load";
    }

    // The folders whose cached renders are to survive the pruning at the end. Custom bundles are
    // added below before it is known whether they load.
    QStringList bundleFolders;
    for (const auto &entry : gathered)
        bundleFolders.append(entry->path());
    m_refusedBundles.clear();
    const QFileInfoList items = QDir(m_customFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &item : items) {
        // Compared in lower case, so the ending counts in whatever case the folder name has it.
        if (item.suffix().toLower() != QLatin1String("notesthemebundle"))
            continue;
        // Its refusal is kept in the picture cache too: not pruned, it is not worked out again.
        bundleFolders.append(item.filePath());
        if (const auto why = ThemePictures::bundleRefusal(item.filePath())) {
            qCWarning(lcThemes).noquote() << QStringLiteral("Theme bundle %1 refused: %2").arg(item.filePath(), *why);
            m_refusedBundles.append({item.filePath(), *why});
            continue;
        }
        auto entry = std::make_unique<CharacterThemeEntry>();
        entry->setTitle(item.completeBaseName());
        entry->setPath(item.filePath());
        entry->setEditable(true);
        if (!entry->loadTheme()) {
            qCWarning(lcThemes) << "Skipping theme bundle" << item.filePath() << ": no description with characters";
            entry->setOn(!disabled.contains(entry->key()));
            continue;
        }
        // Whoever was gathered first keeps the key. Built-in collections come first, so a custom
        // bundle that repeats one of their keys is the one renamed.
        if (hasKey(entry->key())) {
            // A repeated key gets a key of its own, once: its description file takes a UUID name.
            const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            const QDir bundle(item.filePath());
            if (!QFile::rename(bundle.filePath(entry->key() + QStringLiteral(".plist")),
                               bundle.filePath(uuid + QStringLiteral(".plist")))) {
                qCWarning(lcThemes) << "Skipping theme bundle" << item.filePath() << ": its repeated key"
                                    << entry->key() << "cannot be renamed";
                entry->setOn(!disabled.contains(entry->key()));
                continue;
            }
            // Changed only after the rename on disk succeeded, so the key in memory and the name
            // of the description file agree.
            entry->setKey(uuid);
        }
        // Looked up with the final key: a bundle just given a UUID is not switched off by a
        // setting stored for the key it used to share.
        entry->setOn(!disabled.contains(entry->key()));
        gathered.push_back(std::move(entry));
    }

    const QStringList order = Settings::shared().themeIdentifierOrder();
    // With the order [B, A], B ranks 0, A ranks 1 and an unlisted collection gets 2, the size of
    // the list, which places it after both.
    auto rank = [&order](const CharacterThemeEntry &e) {
        const qsizetype i = order.indexOf(e.key());
        return i < 0 ? order.size() : i;
    };
    // Stable: collections the order does not list keep their gathering order after the listed ones.
    std::stable_sort(gathered.begin(), gathered.end(),
                     [&](const auto &a, const auto &b) { return rank(*a) < rank(*b); });
    m_collections = std::move(gathered);
    // Pictures on disk may have changed with the bundles.
    clearSVGCache();
    ThemePictures::pruneRenderCache(bundleFolders);
    // Sent last, so that a listener already sees the new list, the refused bundles and emptied
    // caches.
    Q_EMIT collectionsDidLoad();
}

QList<CharacterThemeEntry *> ThemeManager::collections() const
{
    QList<CharacterThemeEntry *> out;
    for (const auto &e : m_collections)
        out.append(e.get());
    return out;
}

QList<CharacterThemeEntry *> ThemeManager::allCharacterThemes() const
{
    QList<CharacterThemeEntry *> out;
    for (const auto &e : m_collections) {
        if (e->isOn())
            out.append(e.get());
    }
    return out;
}

// appendCollection does not check for repeated keys, so the first match in display order wins.
CharacterThemeEntry *ThemeManager::firstCollectionWithKey(const QString &key) const
{
    for (const auto &e : m_collections) {
        if (e->key() == key)
            return e.get();
    }
    return nullptr;
}

QImage ThemeManager::representedImageForCharacterThemeKey(const QString &key) const
{
    const CharacterThemeEntry *e = firstCollectionWithKey(key);
    return e ? e->icon() : QImage();
}

// An unknown key and a collection without characters both give 0.
int ThemeManager::numberOfCharactersInCharacterThemeKey(const QString &key) const
{
    const CharacterThemeEntry *e = firstCollectionWithKey(key);
    return e ? int(e->characters().size()) : 0;
}

// With three characters the indexes 0 to 2 pass. An unknown key, an index outside the range and a
// character without a text ID all give an empty string.
QString ThemeManager::characterIDAtIndex(int index, const QString &key) const
{
    const CharacterThemeEntry *e = firstCollectionWithKey(key);
    if (!e || index < 0 || index >= e->characters().size())
        return {};
    return characterID(e->characters().at(index));
}

// Searches switched-off collections too, so a note keeps its character when the collection is
// turned off. Where several collections hold the character, display order decides, which is why a
// reordering has to clear m_pictures.
CharacterThemeEntry *ThemeManager::characterThemeThatContainsCharacterWithID(const QString &identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    for (const auto &e : m_collections) {
        if (e->characterWithID(identifier))
            return e.get();
    }
    return nullptr;
}

// Goes through the collection lookup, so both methods answer from the same collection.
std::optional<KTThemeCharacter> ThemeManager::characterWithID(const QString &identifier)
{
    CharacterThemeEntry *e = characterThemeThatContainsCharacterWithID(identifier);
    return e ? e->characterWithID(identifier) : std::nullopt;
}

// Answers from m_pictures when it can and otherwise asks uncachedImageForThemeID and keeps the
// result. Null images are kept as well, so a missing picture is not looked up again until the
// cache is cleared.
QImage ThemeManager::imageForThemeID(const QString &identifier, KTAnchor anchor, double *descender)
{
    // Everything the picture depends on besides the collections, which clear the cache on change.
    const PictureKey key{identifier, anchor, BrinkersExtension::maximumScaleFactor(),
                         substituteSVGColor(kNoteYellow, themeSVGBackgroundColor())};
    if (const auto hit = m_pictures.constFind(key); hit != m_pictures.constEnd()) {
        // A hit behaves like the first call: when no descender was written then, the caller's
        // value is left alone now, so callers must set it beforehand.
        if (descender && hit->descender)
            *descender = *hit->descender;
        return hit->image;
    }
    // A sentinel shows whether the lookup wrote a descender (the bottom edge may leave it alone).
    double written = std::numeric_limits<double>::quiet_NaN();
    const QImage image = uncachedImageForThemeID(identifier, anchor, &written);
    CachedPicture entry{image, std::isnan(written) ? std::nullopt : std::optional<double>(written)};
    if (descender && entry.descender)
        *descender = *entry.descender;
    // At 256 entries the whole cache is dropped instead of choosing a victim; the pictures still
    // in use come back as they are asked for.
    if (m_pictures.size() >= kMaxCachedPictures)
        m_pictures.clear();
    m_pictures.insert(key, std::move(entry));
    return image;
}

QImage ThemeManager::uncachedImageForThemeID(const QString &identifier, KTAnchor anchor, double *descender)
{
    QImage image;
    if (CharacterThemeEntry *e = characterThemeThatContainsCharacterWithID(identifier))
        image = e->imageForThemeID(identifier, anchor, descender);
    // Also reached for a known character that has no bottom picture. For the other anchors a
    // missing picture stays null.
    if (image.isNull() && anchor == KTAnchorBottom)
        return namedImage(QStringLiteral("ThemePlaceholder"));
    return image;
}

// Destination counts rows as they stand before the move. In A B C D, rows 0 and 2 moved to 3 both
// lie before it, so insertAt falls from 3 to 1; B D remain, and inserting there gives B A C D.
void ThemeManager::moveCollections(const QList<int> &rows, int destination)
{
    const int count = int(m_collections.size());
    destination = std::clamp(destination, 0, count);
    QList<int> sorted;
    // Rows out of range or named twice are dropped: a second take of the same row would move and
    // erase a different collection.
    for (int r : rows) {
        if (r >= 0 && r < count && !sorted.contains(r))
            sorted.append(r);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::unique_ptr<CharacterThemeEntry>> moved;
    int insertAt = destination;
    for (int r : sorted) {
        if (r < destination)
            --insertAt;
    }
    // Taken from the back so that erasing one does not shift the rows still to come. Inserting
    // each at the front of moved restores their ascending order.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        moved.insert(moved.begin(), std::move(m_collections[size_t(*it)]));
        m_collections.erase(m_collections.begin() + *it);
    }
    m_collections.insert(m_collections.begin() + insertAt, std::make_move_iterator(moved.begin()),
                         std::make_move_iterator(moved.end()));
    // The first collection holding a character may now be another one.
    m_pictures.clear();
    saveCollectionOrder();
}

// These keys are what loadThemes ranks by, and they include the switched-off collections, so those
// keep their place too.
void ThemeManager::saveCollectionOrder()
{
    QStringList keys;
    for (const auto &e : m_collections)
        keys.append(e->key());
    Settings::shared().setThemeIdentifierOrder(keys);
}

// The collection must not be null, since the lookups use each entry unchecked. This neither stores
// the order nor emits collectionsDidLoad, and the returned pointer is valid only until the next
// loadThemes.
CharacterThemeEntry *ThemeManager::appendCollection(std::unique_ptr<CharacterThemeEntry> collection)
{
    m_collections.push_back(std::move(collection));
    // Its characters may have been answered with the placeholder while they were unknown.
    m_pictures.clear();
    return m_collections.back().get();
}

// The title and path are only labels: no folder is read, and the characters are looked up by their
// stored identifiers. One that is not found is left out and does not count towards the ten. The
// entry is replaced, so a reference from recentEntry() must not be kept across this call.
void ThemeManager::loadRecents()
{
    auto recents = std::make_unique<CharacterThemeEntry>();
    recents->setTitle(QStringLiteral("RecentThemes"));
    recents->setPath(QStringLiteral("RecentThemes"));
    recents->setEditable(false);
    QList<KTThemeCharacter> characters;
    for (const QString &id : Settings::shared().themeManagerRecents()) {
        if (characters.size() >= kMaxRecents)
            break;
        if (auto c = characterWithID(id))
            characters.append(*c);
    }
    recents->setCharacters(characters);
    m_recents = std::move(recents);
}

// Only identifiers are stored, newest first; loadRecents turns them back into characters.
void ThemeManager::saveRecents()
{
    QStringList ids;
    for (const KTThemeCharacter &c : m_recents->characters())
        ids.append(characterID(c));
    Settings &settings = Settings::shared();
    settings.setThemeManagerRecents(ids);
    settings.defaults().synchronize();
}

void ThemeManager::addToRecents(const QString &identifier)
{
    const auto character = characterWithID(identifier);
    if (!character)
        return;
    // Removing before prepending moves a repeated choice to the front instead of listing it twice:
    // with A B C, adding C gives C A B. An eleventh character pushes out the oldest.
    QList<KTThemeCharacter> list = m_recents->characters();
    list.removeAll(*character);
    list.prepend(*character);
    while (list.size() > kMaxRecents)
        list.removeLast();
    m_recents->setCharacters(list);
    saveRecents();
}

// Without a stored choice the first loaded character stands in; if that is empty too, themeForKey
// answers the plain "Theme" prototype.
Theme *ThemeManager::defaultCharacterTheme()
{
    QString id = Settings::shared().defaultThemeIdentifier();
    if (id.isEmpty())
        id = CharacterThemeEntry::firstLoadedCharacterIdentifier();
    return themeForKey(id);
}

void ThemeManager::setDefaultThemeIdentifier(const QString &identifier)
{
    // The other machines learn it through the synced store; only the defaults are read.
    Settings::shared().setDefaultThemeIdentifier(identifier);
    platform::UbiquitousKeyValueStore::defaultStore().setString(identifier, kDefaultThemeKey);
}

// The list of changed items is not used: the end of a sync rebuilds the whole collection list,
// even when nothing changed, and ends the life of earlier entry pointers.
void ThemeManager::syncDidEnd(const QStringList &)
{
    loadThemes();
}
