// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/fontcatalog.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QFontInfo>

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>

#include <memory>

namespace platform {

namespace {

// Translates between PostScript names, Qt fonts and font files by way of fontconfig. A lookup
// obtains a fontconfig pattern, and stringOf or faceOf copies what is needed out of it into plain
// Qt values. The lookups by name and by QFont keep their answers in two process-wide tables
// guarded by one mutex, while a font file is parsed anew on each call. Smart pointers release what
// fontconfig hands out, so early returns need no clean-up.
struct PatternDeleter {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// The string belongs to the pattern, so it is copied before the pattern can be destroyed. Only the
// first value is read, and a missing property gives an empty string.
QString stringOf(FcPattern *pattern, const char *object)
{
    FcChar8 *value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

FontFace faceOf(FcPattern *pattern)
{
    FontFace face{stringOf(pattern, FC_POSTSCRIPT_NAME), stringOf(pattern, FC_FAMILY), stringOf(pattern, FC_STYLE),
                  stringOf(pattern, FC_FILE)};
    int weight = FC_WEIGHT_REGULAR;
    // fontconfig has its own weight scale, where bold is 200 rather than 700, hence the
    // conversion. A pattern without a plain number here keeps the default weight.
    if (FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight) == FcResultMatch)
        face.weight = qBound(1, int(FcWeightToOpenType(weight)), 1000);
    int slant = FC_SLANT_ROMAN;
    // Oblique counts as italic too, since the face only records whether it is upright.
    if (FcPatternGetInteger(pattern, FC_SLANT, 0, &slant) == FcResultMatch)
        face.italic = slant != FC_SLANT_ROMAN;
    return face;
}

// The static makes the first call load the configuration, even when several threads arrive
// together. A null result is kept as well, so the lookups test for it.
FcConfig *config()
{
    // FcInitLoadConfigAndFonts once; the configuration lives for the process.
    static FcConfig *const c = FcInitLoadConfigAndFonts();
    return c;
}

} // namespace

QFont FontFace::font(double pointSize) const
{
    QFont f(family);
    // Weight and slant select the face where the style name alone does not.
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    if (!style.isEmpty())
        f.setStyleName(style);
    // Qt rejects a point size of zero or less, so such a size becomes 12.
    f.setPointSizeF(pointSize > 0 ? pointSize : 12);
    return f;
}

namespace {

std::optional<FontFace> lookUpInstalledFontFace(const QString &postScriptName)
{
    if (postScriptName.isEmpty() || !config())
        return std::nullopt;
    PatternPtr pattern(FcPatternCreate());
    const QByteArray name = postScriptName.toUtf8();
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8 *>(name.constData()));
    // The fonts listed carry just the properties named here, so a property that faceOf reads must
    // be in this set.
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_FILE, FC_WEIGHT, FC_SLANT, nullptr), FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(FcFontList(config(), pattern.get(), objects.get()),
                                                                 FcFontSetDestroy);
    if (!set)
        return std::nullopt;
    for (int i = 0; i < set->nfont; ++i) {
        FontFace face = faceOf(set->fonts[i]);
        // fontconfig ignores case when it compares names, so the exact spelling is checked again.
        // A face without a family is passed over because font() selects by family.
        if (face.postScriptName == postScriptName && !face.family.isEmpty())
            return face;
    }
    return std::nullopt;
}

QString lookUpPostScriptNameOfFont(const QFont &font);

// Font lists and matches cost a walk over every installed font; texts name a handful of fonts many
// times, so answers are kept for the process (fonts installed later are seen after a restart).
QMutex g_cacheMutex;
QHash<QString, std::optional<FontFace>> g_faces;
QHash<QString, QString> g_postScriptNames;

} // namespace

// The lock is released during the slow search, so two threads may look up the same name at once;
// the later insert then replaces the earlier one. A name that is not found is remembered too and
// is not searched for again.
std::optional<FontFace> installedFontFace(const QString &postScriptName)
{
    {
        QMutexLocker lock(&g_cacheMutex);
        if (auto it = g_faces.constFind(postScriptName); it != g_faces.constEnd())
            return *it;
    }
    auto face = lookUpInstalledFontFace(postScriptName);
    QMutexLocker lock(&g_cacheMutex);
    g_faces.insert(postScriptName, face);
    return face;
}

QString postScriptNameOfFont(const QFont &font)
{
    // The key describes the whole request, point size included, so one face at two sizes takes two
    // entries.
    const QString key = font.key();
    {
        QMutexLocker lock(&g_cacheMutex);
        if (auto it = g_postScriptNames.constFind(key); it != g_postScriptNames.constEnd())
            return *it;
    }
    const QString name = lookUpPostScriptNameOfFont(font);
    QMutexLocker lock(&g_cacheMutex);
    g_postScriptNames.insert(key, name);
    return name;
}

std::optional<FontFace> fontFaceOfFile(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes || info.size() == 0)
        return std::nullopt;
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    int count = 0;
    PatternPtr pattern(
        FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(file.constData()), 0, nullptr, &count));
    if (!pattern)
        return std::nullopt;
    FontFace face = faceOf(pattern.get());
    if (face.family.isEmpty())
        return std::nullopt;
    // Replaces the path that faceOf decoded as UTF-8, which may differ from the name in the file
    // system's encoding.
    face.file = info.absoluteFilePath();
    return face;
}

namespace {

QString lookUpPostScriptNameOfFont(const QFont &font)
{
    if (!config())
        return {};
    // QFontInfo tells which font Qt really uses, which may not be the family that was requested.
    const QFontInfo info(font);
    PatternPtr pattern(FcPatternCreate());
    const QByteArray family = info.family().toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.constData()));
    const QByteArray style = info.styleName().toUtf8();
    if (!style.isEmpty())
        FcPatternAddString(pattern.get(), FC_STYLE, reinterpret_cast<const FcChar8 *>(style.constData()));
    else {
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, info.bold() ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern.get(), FC_SLANT, info.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    }
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(config(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config(), pattern.get(), &result));
    if (!match)
        return {};
    return stringOf(match.get(), FC_POSTSCRIPT_NAME);
}

} // namespace

} // namespace platform
