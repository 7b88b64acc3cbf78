// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktctfontutils.h"

#include "framework/frameworklog.h"
#include "platform/data/propertylist.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>

namespace {

constexpr double kDefaultPlistSize = 18.0;
// Goes only into the size attribute of a name descriptor. createFontFromFontDescriptor() takes its
// size as an argument and does not read that attribute.
constexpr double kDescriptorNameSize = 20.0;
/// Sizes beyond this in a stored property list are not a text size but damage.
constexpr double kMaxPointSize = 4096.0;

/// Path to the font first made from that file.
QHash<QString, CTFont> &fileFonts()
{
    // Entries are never removed, so a file replaced on disk keeps the face of its first load until
    // the process ends.
    static QHash<QString, CTFont> fonts;
    return fonts;
}

/// The installed face of the PostScript name, or the face the system substitutes for the name.
platform::FontFace faceForName(const QString &name)
{
    if (auto face = platform::installedFontFace(name))
        return *face;
    // Qt resolves the name to some available font; an empty name starts from the system's general
    // font. The font it picked is then looked up by its own PostScript name, and if that is not
    // installed either, a face is built from what Qt reports. Callers therefore get a face for
    // every name.
    QFont substitute(name.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : name);
    const QFontInfo info(substitute);
    const QString postScriptName = platform::postScriptNameOfFont(substitute);
    if (auto face = platform::installedFontFace(postScriptName))
        return *face;
    return {postScriptName, info.family(), info.styleName(), {}};
}

std::optional<CTFont> loadFontFile(const QString &path, double size)
{
    auto face = platform::fontFaceOfFile(path);
    if (!face) {
        qCWarning(lcFramework) << "Not a font file:" << path;
        return std::nullopt;
    }
    const int id = QFontDatabase::addApplicationFont(face->file);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        qCWarning(lcFramework) << "The font file could not be loaded:" << path;
        return std::nullopt;
    }
    // Qt finds the loaded font by the family it registered, which may differ from the one read
    // from the file.
    face->family = families.constFirst();
    return CTFont(*face, size);
}

} // namespace

CTFont::CTFont(platform::FontFace face, double pointSize) : m_face(std::move(face)), m_size(pointSize) {}

std::optional<QString> CTFontDescriptor::bundlePath() const
{
    return platform::plistString(attributes, KTFontBundlePathKey);
}

CTFont CoreTextExtension::createCTFont(const platform::Font &font)
{
    return CTFont(faceForName(font.name), font.pointSize);
}

std::optional<platform::Font> CoreTextExtension::fontWithCTFont(const CTFont &font)
{
    const auto face = platform::installedFontFace(font.postScriptName());
    if (!face)
        return std::nullopt;
    platform::Font result;
    result.name = face->postScriptName;
    result.pointSize = font.pointSize();
    const QFontInfo info(face->font(font.pointSize()));
    result.bold = info.bold();
    result.italic = info.italic();
    return result;
}

QVariantMap KTCTFontUtils::dictionaryFromFontDescriptor(const CTFontDescriptor &descriptor)
{
    QVariantMap result;
    // The size attribute is left out, so a name descriptor that goes through
    // createDescriptorFromDictionary() comes back at size 20 whatever it had before.
    for (const QString &key : {KTFontBundlePathKey, kCTFontNameAttribute}) {
        if (descriptor.attributes.contains(key))
            result.insert(key, descriptor.attributes.value(key));
    }
    return result;
}

CTFontDescriptor KTCTFontUtils::createDescriptorFromDictionary(const QVariantMap &dictionary)
{
    if (auto path = platform::plistString(dictionary, KTFontBundlePathKey))
        return createFontDescriptorFromPath(*path);
    CTFontDescriptor descriptor;
    // A missing name is kept as an empty string, which createFontFromFontDescriptor() later
    // resolves through the system's general font.
    descriptor.attributes.insert(kCTFontNameAttribute, platform::plistString(dictionary, kCTFontNameAttribute).value_or(QString()));
    descriptor.attributes.insert(kCTFontSizeAttribute, kDescriptorNameSize);
    return descriptor;
}

QHash<QString, CTFontDescriptor> &KTCTFontUtils::fontNameToDescriptor()
{
    static QHash<QString, CTFontDescriptor> registry;
    return registry;
}

CTFontDescriptor KTCTFontUtils::createFontDescriptorFromPath(const QString &path)
{
    return {{{KTFontBundlePathKey, path}}};
}

std::optional<CTFont> KTCTFontUtils::createFontFromFontDescriptor(const CTFontDescriptor &descriptor, double size)
{
    const auto path = descriptor.bundlePath();
    if (!path)
        return CTFont(faceForName(platform::plistString(descriptor.attributes, kCTFontNameAttribute).value_or(QString())),
                      size);
    auto &cache = fileFonts();
    // When a path is first asked for at 12 and then at 18, the second call copies the cached face
    // at 18 without opening the file.
    if (auto it = cache.constFind(*path); it != cache.constEnd())
        return it->copyWithSize(size);
    auto font = loadFontFile(*path, size);
    // A failed load leaves no entry, so the next call tries the file again.
    if (font)
        cache.insert(*path, *font);
    return font;
}

std::optional<QVariantMap> KTCTFontUtils::propertlyListRepresentationFromFont(const CTFont &font)
{
    const QString &name = font.postScriptName();
    const auto &registry = fontNameToDescriptor();
    if (auto it = registry.constFind(name); !name.isEmpty() && it != registry.constEnd()) {
        return QVariantMap{{KTFontBundlePathKey, it->attributes.value(KTFontBundlePathKey)},
                           {KTFontSizeKey, float(font.pointSize())}};
    }
    if (name.isEmpty())
        return std::nullopt;
    return QVariantMap{{kCTFontPostScriptNameKey, name}, {KTFontSizeKey, float(font.pointSize())}};
}

std::optional<CTFont> KTCTFontUtils::createFontFromPropertlyListRepresentation(const QVariantMap &plist)
{
    double size = 0;
    if (plist.contains(KTFontSizeKey)) {
        const auto stored = platform::plistDouble(plist, KTFontSizeKey);
        if (!stored)
            return std::nullopt;
        // propertlyListRepresentationFromFont() writes floats. Narrowing here makes a size stored
        // as the double 12.1 equal to the same size stored as a float.
        size = double(float(*stored));
    }
    // Zero is replaced before the range check, so it reads as 18, while -1, NaN and 5000 give
    // nothing; 4096 itself is still accepted.
    if (size == 0)
        size = kDefaultPlistSize;
    if (!std::isfinite(size) || size < 0 || size > kMaxPointSize)
        return std::nullopt;
    // The path key decides by its presence: a path that cannot be read as a string fails the whole
    // list instead of falling back to the name.
    if (plist.contains(KTFontBundlePathKey)) {
        const auto path = platform::plistString(plist, KTFontBundlePathKey);
        if (!path)
            return std::nullopt;
        return createFontFromFontDescriptor(createFontDescriptorFromPath(*path), size);
    }
    const auto name = platform::plistString(plist, kCTFontPostScriptNameKey);
    // faceForName() would turn an empty name into the general font, so it is refused here. A name
    // that is merely not installed still yields a substitute.
    if (!name || name->isEmpty())
        return std::nullopt;
    return CTFont(faceForName(*name), size);
}
