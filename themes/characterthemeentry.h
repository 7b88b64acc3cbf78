// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One theme collection read from its bundle: a folder with a description property list (an array
// of character dictionaries) and the pictures those characters name.

#include "edges/ktanchor.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

/// A character dictionary: "ID", "imageBottom", "imageTop", "imageLeft", "imageRight",
/// "imageSample", the descenders and the animation lists.
using KTThemeCharacter = QVariantMap;

/// The sample picture's anchor for the image calls.
inline constexpr KTAnchor KTAnchorSample = 4;

class CharacterThemeEntry
{
public:
    CharacterThemeEntry() = default;
    CharacterThemeEntry(const CharacterThemeEntry &) = delete;
    CharacterThemeEntry &operator=(const CharacterThemeEntry &) = delete;

    /// Reads the first description file of `path` that holds characters; sets key, characters and icon.
    bool loadTheme();

    [[nodiscard]] bool isOn() const { return m_on; }
    /// Switches the collection and keeps "disabledCollectionPaths" (collection keys) in the defaults.
    void setOn(bool on);
    [[nodiscard]] bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    /// The display title: localized for built-in collections, with "(disabled)" while off.
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString storedTitle() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    [[nodiscard]] QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    [[nodiscard]] QImage icon() const { return m_icon; }
    void setIcon(const QImage &icon) { m_icon = icon; }
    [[nodiscard]] QString key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    [[nodiscard]] const QList<KTThemeCharacter> &characters() const { return m_characters; }
    void setCharacters(const QList<KTThemeCharacter> &characters) { m_characters = characters; }

    /// The first character whose "ID" equals `identifier`.
    [[nodiscard]] std::optional<KTThemeCharacter> characterWithID(const QString &identifier) const;
    /// The character's picture for anchor 0 to 3, or its sample for 4; null when it has none.
    [[nodiscard]] QImage imageForCharacterTheme(const KTThemeCharacter &character, KTAnchor anchor);
    /// The image resource "Placeholder" at once; the character's picture later, through `completion`
    /// on the main thread (not called when there is no picture name; safe after this entry is gone).
    [[nodiscard]] QImage imageForCharacterTheme(const KTThemeCharacter &character, KTAnchor anchor,
                                                std::function<void(const QImage &)> completion);
    /// The picture of character `identifier` for `anchor`; writes the anchor's descender when asked.
    [[nodiscard]] QImage imageForThemeID(const QString &identifier, KTAnchor anchor, double *descender = nullptr);
    /// The picture `name` of `folder` at the largest screen scale, tinted by themeSVGBackgroundColor.
    [[nodiscard]] QImage imageForName(const QString &name, const QString &folder);

    /// The "ID" of the first character of the first collection loaded in this process.
    [[nodiscard]] static QString firstLoadedCharacterIdentifier();
    /// Forgets it, so that tests start like a new process.
    static void resetFirstLoadedCharacterIdentifier();

    /// The image name a character gives for `anchor`, or nothing.
    [[nodiscard]] static std::optional<QString> imageNameForAnchor(const KTThemeCharacter &character, KTAnchor anchor);
    /// The descender for `anchor` by the fallbacks of the character keys; nothing leaves it as it was.
    [[nodiscard]] static std::optional<double> descenderForAnchor(const KTThemeCharacter &character, KTAnchor anchor);

private:
    bool m_on = false;
    bool m_editable = false;
    QString m_title;
    QString m_path;
    QImage m_icon;
    QString m_key;
    QList<KTThemeCharacter> m_characters;
};
