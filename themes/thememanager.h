// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The theme library of the process: prototype themes by key, the theme collections (built-in and
// custom bundles) in their display order, the recently used characters and the default character
// for new notes.
//
// It owns the sync of the custom themes folder with the synced folder, and reads its collections
// again whenever a sync ends. Its manager window is a separate piece: collectionsDidLoad() is the
// seam a window listens to.

#include "themes/characterthemeentry.h"
#include "themes/ktfilesync.h"
#include "themes/theme.h"
#include "themes/themelibrary.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class ThemeManager : public QObject, public ThemeLibrary
{
    Q_OBJECT
public:
    /// A library over these folders (empty: the main bundle's resources and the custom themes folder).
    explicit ThemeManager(const QString &builtInFolder = {}, const QString &customFolder = {});
    ~ThemeManager() override;

    /// The registered library. Asking before one is registered is a programming error and ends
    /// the process with a message saying so.
    [[nodiscard]] static ThemeManager &sharedManager();
    /// Registers `manager` (not owned; nullptr unregisters) as the shared library, with its
    /// prototypes, and as the library themes ask.
    static void setSharedManager(ThemeManager *manager);

    /// The custom themes folder when none is given.
    [[nodiscard]] static QString defaultCustomThemesFolder();

    // Registry of prototype themes.
    /// The prototype for `key` ("Theme" when empty); an unknown key makes and registers a NoteTheme.
    [[nodiscard]] Theme *themeForKey(const QString &key);
    void setTheme(std::unique_ptr<Theme> theme, const QString &key);
    /// "Theme" for a plain Theme; otherwise the first key, in registration order, whose prototype
    /// has exactly the theme's class; empty when none does.
    [[nodiscard]] QString keyForTheme(const Theme &theme) const;
    [[nodiscard]] QList<Theme *> allThemes() const;
    /// Forgets rendered SVG pictures and the pictures kept per character, anchor, scale and colour.
    void clearSVGCache() override;

    // Collections and characters.
    /// Rebuilds the collection list from the bundles.
    void loadThemes();
    /// A custom bundle left out because it would cost too much to read or draw, and why.
    struct RefusedBundle {
        QString path;
        QString reason;
    };
    /// The custom bundles the last load left out, in name order.
    [[nodiscard]] const QList<RefusedBundle> &refusedBundles() const { return m_refusedBundles; }
    /// Every collection in display order, switched on or not.
    [[nodiscard]] QList<CharacterThemeEntry *> collections() const;
    /// The collections that are switched on, in display order.
    [[nodiscard]] QList<CharacterThemeEntry *> allCharacterThemes() const;
    [[nodiscard]] QImage representedImageForCharacterThemeKey(const QString &key) const;
    [[nodiscard]] int numberOfCharactersInCharacterThemeKey(const QString &key) const;
    [[nodiscard]] QString characterIDAtIndex(int index, const QString &key) const;
    [[nodiscard]] CharacterThemeEntry *characterThemeThatContainsCharacterWithID(const QString &identifier) override;
    [[nodiscard]] std::optional<KTThemeCharacter> characterWithID(const QString &identifier) override;
    [[nodiscard]] QImage imageForThemeID(const QString &identifier, KTAnchor anchor, double *descender) override;
    /// Moves the collections at `rows` to before row `destination` (as a dragged list drops them)
    /// and stores the new order under "ThemeIdentifierOrder", so that it survives every reload.
    void moveCollections(const QList<int> &rows, int destination);
    /// Stores the current display order under "ThemeIdentifierOrder".
    void saveCollectionOrder();
    /// Appends a collection the caller has read (an imported bundle); answers it.
    CharacterThemeEntry *appendCollection(std::unique_ptr<CharacterThemeEntry> collection);

    // Recents and the default character.
    void loadRecents();
    void saveRecents();
    void addToRecents(const QString &identifier);
    [[nodiscard]] CharacterThemeEntry &recentEntry() { return *m_recents; }
    /// The prototype of the default character for new notes.
    [[nodiscard]] Theme *defaultCharacterTheme();
    void setDefaultThemeIdentifier(const QString &identifier);

    /// The end of a sync of the custom themes folder: the collections are read again.
    void syncDidEnd(const QStringList &changedItems);
    /// The sync of the custom themes folder, told of every import, rename and deletion.
    [[nodiscard]] KTFileSync &fileSync() { return *m_sync; }

Q_SIGNALS:
    /// The collection list was rebuilt; earlier entry pointers are gone.
    void collectionsDidLoad();

private:
    [[nodiscard]] CharacterThemeEntry *firstCollectionWithKey(const QString &key) const;
    void registerPrototypes();
    [[nodiscard]] QImage uncachedImageForThemeID(const QString &identifier, KTAnchor anchor, double *descender);

    // Every note of a character asks for the same four pictures: the answer is kept, so that all of
    // them share one QImage instead of each rendering (and holding) its own.
    struct PictureKey {
        QString identifier;
        KTAnchor anchor = 0;
        double scale = 1;
        /// The colour painted in place of the note yellow, as packed for the render.
        quint32 tint = 0;
        bool operator==(const PictureKey &) const = default;
        friend size_t qHash(const PictureKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.identifier, key.anchor, key.scale, key.tint);
        }
    };
    struct CachedPicture {
        QImage image;
        std::optional<double> descender;
    };
    QHash<PictureKey, CachedPicture> m_pictures;

    QString m_builtInFolder;
    QString m_customFolder;
    // Insertion order is kept: the key stored in note files must not change from run to run.
    std::vector<std::pair<QString, std::unique_ptr<Theme>>> m_registry;
    std::vector<std::unique_ptr<CharacterThemeEntry>> m_collections;
    std::unique_ptr<CharacterThemeEntry> m_recents;
    QList<RefusedBundle> m_refusedBundles;
    std::unique_ptr<KTFileSync> m_sync;
};
