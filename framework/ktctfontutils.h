// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fonts of the framework's own text code, and their bridges.
//
// A CTFont is one resolved face at one size, named by its PostScript name; text attributes name
// fonts as platform::Font (a name and a size). CoreTextExtension converts between the two by name
// and size. KTCTFontUtils describes fonts as property lists for the attributed-string archive and
// makes fonts from an installed font's PostScript name or from a font file. Fonts made from files
// are cached by path for the whole process: each file is read once, later sizes are copies.
//
// Main thread only: the registry and the file-font cache are unlocked process-wide tables.

#include "platform/text/fontcatalog.h"
#include "platform/text/textattributes.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

/// Dictionary keys and descriptor attributes.
inline const QString KTFontSizeKey = QStringLiteral("KTFontSize");
inline const QString KTFontBundlePathKey = QStringLiteral("KTFontBundlePath");
inline const QString kCTFontPostScriptNameKey = QStringLiteral("NSFontPostScriptNameAttribute");
inline const QString kCTFontNameAttribute = QStringLiteral("NSFontNameAttribute");
inline const QString kCTFontSizeAttribute = QStringLiteral("NSFontSizeAttribute");

class CTFont
{
public:
    /// No font.
    CTFont() = default;
    CTFont(platform::FontFace face, double pointSize);

    [[nodiscard]] bool isValid() const { return !m_face.family.isEmpty(); }
    [[nodiscard]] const QString &postScriptName() const { return m_face.postScriptName; }
    [[nodiscard]] double pointSize() const { return m_size; }
    [[nodiscard]] const platform::FontFace &face() const { return m_face; }
    /// The QFont that draws and measures this face at this size.
    [[nodiscard]] QFont qfont() const { return m_face.font(m_size); }
    /// The same face at another size.
    [[nodiscard]] CTFont copyWithSize(double pointSize) const { return CTFont(m_face, pointSize); }

    friend bool operator==(const CTFont &a, const CTFont &b)
    {
        return a.m_face.postScriptName == b.m_face.postScriptName && a.m_face.family == b.m_face.family
            && a.m_face.style == b.m_face.style && a.m_size == b.m_size;
    }

private:
    platform::FontFace m_face;
    double m_size = 0;
};

/// A font descriptor: attributes that select a font (kCTFontNameAttribute, kCTFontSizeAttribute, or
/// "KTFontBundlePath" for a font file).
struct CTFontDescriptor {
    QVariantMap attributes;

    [[nodiscard]] std::optional<QString> bundlePath() const;
    friend bool operator==(const CTFontDescriptor &, const CTFontDescriptor &) = default;
};

namespace CoreTextExtension {

/// The font with `font`'s name and point size: the installed face of that PostScript name, else
/// what the system substitutes for the name.
[[nodiscard]] CTFont createCTFont(const platform::Font &font);
/// The text font named by `font`'s PostScript name at its size; nothing when no installed font has
/// that name (a font made from a file that is not installed, for example).
[[nodiscard]] std::optional<platform::Font> fontWithCTFont(const CTFont &font);

} // namespace CoreTextExtension

class KTCTFontUtils
{
public:
    KTCTFontUtils() = delete;

    /// {"KTFontBundlePath", kCTFontNameAttribute} of the descriptor, each when it has one.
    [[nodiscard]] static QVariantMap dictionaryFromFontDescriptor(const CTFontDescriptor &descriptor);
    /// A path descriptor when the dictionary names a font file (the name is then ignored); otherwise
    /// one for the name at size 20.
    [[nodiscard]] static CTFontDescriptor createDescriptorFromDictionary(const QVariantMap &dictionary);
    /// PostScript name to a descriptor carrying "KTFontBundlePath". The framework only reads it: a
    /// descriptor a caller adds makes the property lists of that font record its file.
    [[nodiscard]] static QHash<QString, CTFontDescriptor> &fontNameToDescriptor();
    /// A descriptor whose only attribute is "KTFontBundlePath" = `path`.
    [[nodiscard]] static CTFontDescriptor createFontDescriptorFromPath(const QString &path);
    /// The font the descriptor selects at `size`. For a font file: a copy of the font cached for the
    /// path, or the face read from the file (then cached); nothing, and nothing cached, when the file
    /// is not a regular file holding a font.
    [[nodiscard]] static std::optional<CTFont> createFontFromFontDescriptor(const CTFontDescriptor &descriptor,
                                                                            double size);
    /// {"KTFontSize", and "KTFontBundlePath" for a registered file font or kCTFontPostScriptNameKey};
    /// nothing for a font without a PostScript name.
    [[nodiscard]] static std::optional<QVariantMap> propertlyListRepresentationFromFont(const CTFont &font);
    /// The font a property list describes; size 0 or missing reads as 18. Nothing for a list that
    /// names no font, an unusable size or a file that holds no font.
    [[nodiscard]] static std::optional<CTFont> createFontFromPropertlyListRepresentation(const QVariantMap &plist);
};
