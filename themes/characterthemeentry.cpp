// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/characterthemeentry.h"

#include "platform/data/bundle.h"
#include "settings/settings.h"
#include "platform/graphics/image.h"
#include "themes/themeslog.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "themes/svgcolor.h"
#include "themes/themedata.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Loads one theme collection from its folder and answers questions about its characters and
// pictures. loadTheme takes the first description file with usable characters and fills the key,
// the characters and the icon, so the path has to be set before it. The lookups then turn an ID
// into a character and an anchor into a picture name or descender, and ThemePictures loads the
// named picture from the same folder. Switching a collection on or off records its key in the
// settings. Entries also share the ID of the first character loaded in the process, guarded by
// this mutex.
QMutex g_firstMutex;
QString g_firstLoadedIdentifier;

QImage placeholderImage()
{
    const platform::Image image = platform::Image::named(QStringLiteral("Placeholder"));
    QImage pixels = image.qimage();
    // The ratio is pixels per point: 64 pixels for a width of 32 points give 2. The width test
    // also prevents a division by zero.
    if (!pixels.isNull() && image.size().width > 0)
        pixels.setDevicePixelRatio(pixels.width() / image.size().width);
    return pixels;
}

std::optional<QString> stringValue(const KTThemeCharacter &character, const QString &key)
{
    const auto it = character.constFind(key);
    // A value of another type counts as missing, so callers need no separate type check.
    if (it == character.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

// A number, or a string read for its leading number as the platform reads numeric strings;
// anything else reads as 0. Single precision, as the values are stored.
double numberValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return double(float(v.toDouble()));
    case QMetaType::QString: {
        // Anchored at the start: " 12.5px" reads as 12.5, while "px12" does not match and gives 0.
        static const QRegularExpression leading(QStringLiteral(R"(^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)"));
        const auto m = leading.match(v.toString());
        return m.hasMatch() ? double(m.captured(0).trimmed().toFloat()) : 0.0;
    }
    default:
        return 0.0;
    }
}

// Keeps the elements that can be characters: dictionaries with a string "ID".
QList<KTThemeCharacter> charactersFrom(const QVariantList &array, const QString &file)
{
    QList<KTThemeCharacter> out;
    out.reserve(array.size());
    for (const QVariant &element : array) {
        // Duplicate IDs are kept here; characterWithID later returns the first of them.
        if (element.typeId() == QMetaType::QVariantMap && stringValue(element.toMap(), QStringLiteral("ID")))
            out.append(element.toMap());
        else
            qCWarning(lcThemes) << "Skipping a theme character that is no dictionary with a string ID in" << file;
    }
    return out;
}

} // namespace

bool CharacterThemeEntry::loadTheme()
{
    const QDir folder(m_path);
    // Sorted by name, so a bundle with several description files always picks the same one.
    const QFileInfoList items = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &item : items) {
        // The comparison is case-sensitive, so a file ending in "PLIST" is passed over.
        if (item.suffix() != QLatin1String("plist"))
            continue;
        const auto file = ThemePictures::fileInFolder(m_path, item.fileName());
        if (!file)
            continue;
        QString error;
        const auto plist = ThemeData::readPropertyListFile(*file, &error);
        if (!plist || plist->typeId() != QMetaType::QVariantList) {
            qCWarning(lcThemes) << "Skipping theme description" << *file << ":"
                                << (plist ? QStringLiteral("its top level is no array") : error);
            continue;
        }
        QList<KTThemeCharacter> characters = charactersFrom(plist->toList(), *file);
        if (characters.isEmpty())
            continue;
        // Only the last suffix goes: "a.b.plist" gives the key "a.b". setOn stores this key in the
        // list of disabled collections.
        m_key = item.completeBaseName();
        {
            QMutexLocker lock(&g_firstMutex);
            // Only the first collection to get here sets the ID, unless that ID is an empty
            // string, which leaves the slot open for the next one. The lock ends with this block,
            // so it is not held while the sample picture loads.
            if (g_firstLoadedIdentifier.isEmpty())
                g_firstLoadedIdentifier = stringValue(characters.first(), QStringLiteral("ID")).value_or(QString());
        }
        m_characters = std::move(characters);
        // Reads from m_characters because the local list has just been moved from.
        QImage sample = imageForCharacterTheme(m_characters.first(), KTAnchorSample);
        if (!sample.isNull()) {
            // Sized to fit 32 x 32 points, up or down; the pixels stay as they are.
            const QSizeF points = sample.deviceIndependentSize();
            // The smaller factor makes both sides fit. For 128 x 64 pixels at ratio 2, the size is
            // 64 x 32 points, f is min(0.5, 1) = 0.5 and the new ratio is 128 / (64 * 0.5) = 4,
            // which shows the picture at 32 x 16 points.
            const double f = std::min(32.0 / points.width(), 32.0 / points.height());
            sample.setDevicePixelRatio(sample.width() / (points.width() * f));
        }
        // Without a sample the icon becomes null, and the load still succeeds.
        m_icon = sample;
        return true;
    }
    // Members are assigned only once a file has yielded characters, so a failed load leaves the
    // previous key, characters and icon in place.
    return false;
}

QString CharacterThemeEntry::title() const
{
    const platform::Bundle &bundle = platform::Bundle::main();
    // An editable collection's title is used exactly as stored; only the others go through the
    // translation table.
    const QString title = m_editable ? m_title : bundle.localizedString(m_title, QString());
    if (m_on)
        return title;
    // The title is put in after the lookup, so a translation can place it anywhere in the phrase.
    return bundle.localizedString(QStringLiteral("%@ (disabled)"), QString()).replace(QLatin1String("%@"), title);
}

void CharacterThemeEntry::setOn(bool on)
{
    // An unchanged state writes nothing. A new entry starts as off, so setOn(false) on it does not
    // add its key to the list.
    if (on == m_on)
        return;
    m_on = on;
    platform::UbiquitousKeyValueStore::defaultStore().synchronize();
    Settings &settings = Settings::shared();
    // The whole list is read, changed and written back. m_key must already be set, by loadTheme or
    // setKey, or an empty key would be recorded.
    QStringList disabled = settings.disabledCollectionPaths();
    if (on)
        disabled.removeAll(m_key);
    else if (!disabled.contains(m_key))
        disabled.append(m_key);
    settings.setDisabledCollectionPaths(disabled);
}

std::optional<KTThemeCharacter> CharacterThemeEntry::characterWithID(const QString &identifier) const
{
    for (const KTThemeCharacter &c : m_characters) {
        // A character without a string ID yields an empty optional, which equals no identifier,
        // not even an empty one.
        if (stringValue(c, QStringLiteral("ID")) == identifier)
            return c;
    }
    return std::nullopt;
}

std::optional<QString> CharacterThemeEntry::imageNameForAnchor(const KTThemeCharacter &character, KTAnchor anchor)
{
    switch (anchor) {
    case KTAnchorBottom:
        return stringValue(character, QStringLiteral("imageBottom"));
    case KTAnchorTop:
        return stringValue(character, QStringLiteral("imageTop"));
    case KTAnchorLeft:
        return stringValue(character, QStringLiteral("imageLeft"));
    case KTAnchorRight:
        return stringValue(character, QStringLiteral("imageRight"));
    case KTAnchorSample:
        // The presence of the key decides, not its type: an "imageSample" that is no string gives
        // nothing and does not fall back to the bottom picture.
        if (character.contains(QStringLiteral("imageSample")))
            return stringValue(character, QStringLiteral("imageSample"));
        return stringValue(character, QStringLiteral("imageBottom"));
    default:
        return std::nullopt;
    }
}

std::optional<double> CharacterThemeEntry::descenderForAnchor(const KTThemeCharacter &character, KTAnchor anchor)
{
    // Keys in order of preference. For the right edge with only "descenderLeft" = 3 and
    // "descender" = 5, the result is 3.
    QStringList keys;
    switch (anchor) {
    case KTAnchorBottom:
        keys = {QStringLiteral("descender")};
        break;
    case KTAnchorTop:
        keys = {QStringLiteral("descenderTop"), QStringLiteral("descender")};
        break;
    case KTAnchorLeft:
        keys = {QStringLiteral("descenderLeft"), QStringLiteral("descender")};
        break;
    case KTAnchorRight:
        keys = {QStringLiteral("descenderRight"), QStringLiteral("descenderLeft"), QStringLiteral("descender")};
        break;
    default:
        return std::nullopt;
    }
    for (const QString &k : keys) {
        const auto it = character.constFind(k);
        // The first key present ends the search even if its value is not numeric; the result is
        // then 0 and later keys are not tried.
        if (it != character.constEnd())
            return numberValue(*it);
    }
    // Only the bottom edge leaves the caller's value in place.
    if (anchor == KTAnchorBottom)
        return std::nullopt;
    return 0.0;
}

QImage CharacterThemeEntry::imageForCharacterTheme(const KTThemeCharacter &character, KTAnchor anchor)
{
    const auto name = imageNameForAnchor(character, anchor);
    if (!name)
        return {};
    // Loaded on the calling thread: a load never waits on a queue that file coordination may hold.
    return imageForName(*name, m_path);
}

QImage CharacterThemeEntry::imageForCharacterTheme(const KTThemeCharacter &character, KTAnchor anchor,
                                                   std::function<void(const QImage &)> completion)
{
    const auto name = imageNameForAnchor(character, anchor);
    if (!name)
        return {};
    // Everything the load needs is copied: the entry may be replaced by a reload meanwhile.
    const QString folder = m_path;
    // Scale and colour are read before the worker starts, so the load uses the values from the
    // moment of the call.
    const double scale = BrinkersExtension::maximumScaleFactor();
    const auto colour = themeSVGBackgroundColor();
    (void)QtConcurrent::run([name = *name, folder, scale, colour, completion = std::move(completion)] {
        const QImage image = ThemePictures::imageForName(name, folder, scale, colour);
        // Without an application object there is no event loop to deliver the picture to, so the
        // result is dropped.
        if (!completion || !QCoreApplication::instance())
            return;
        // The queued call runs in the application object's thread. A caller on that thread
        // therefore has the placeholder in hand before completion can run. A null image is passed
        // on like any other.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion, image] { completion(image); }, Qt::QueuedConnection);
    });
    return placeholderImage();
}

QImage CharacterThemeEntry::imageForThemeID(const QString &identifier, KTAnchor anchor, double *descender)
{
    const auto character = characterWithID(identifier);
    if (!character)
        return {};
    // Settled before the picture is loaded, so the descender is written even when the returned
    // image is null. With an unknown ID it stays untouched.
    if (descender) {
        if (const auto d = descenderForAnchor(*character, anchor))
            *descender = *d;
    }
    return imageForCharacterTheme(*character, anchor);
}

QImage CharacterThemeEntry::imageForName(const QString &name, const QString &folder)
{
    return ThemePictures::imageForName(name, folder, BrinkersExtension::maximumScaleFactor(), themeSVGBackgroundColor());
}

QString CharacterThemeEntry::firstLoadedCharacterIdentifier()
{
    QMutexLocker lock(&g_firstMutex);
    return g_firstLoadedIdentifier;
}

void CharacterThemeEntry::resetFirstLoadedCharacterIdentifier()
{
    QMutexLocker lock(&g_firstMutex);
    // The next successful loadTheme sets it again.
    g_firstLoadedIdentifier.clear();
}
