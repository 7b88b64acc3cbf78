// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bundles: folders of resources with an Info.plist and string tables.
//
// The main bundle is "<folder of the executable>/../share/<bundle folder>", the same in the build tree
// and installed. A bundle keeps its resources in "Contents/Resources" when it has that folder (theme
// bundles made elsewhere do), otherwise in its own folder; Info.plist is read from "Contents/" or the
// folder itself. Resource names come from files and themes, so a lookup never leaves the bundle.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {

class Bundle
{
public:
    /// A bundle at `path` (which need not exist: it then finds nothing).
    explicit Bundle(const QString &path);
    Bundle(const Bundle &) = delete;
    Bundle &operator=(const Bundle &) = delete;
    ~Bundle();

    /// The application's bundle.
    [[nodiscard]] static Bundle &main();
    /// The main bundle's folder name under share/ ("skiffpane" unless set). Takes effect only before
    /// the first main(); the launcher sets "skiffpane-launcher".
    static void setMainBundleFolderName(const QString &name);
    /// Replaces the main bundle's path (tests and tools); the next main() uses it.
    static void setMainBundlePath(const QString &path);
    /// The path main() uses.
    [[nodiscard]] static QString mainBundlePath();

    /// The bundle's folder, absolute and clean.
    [[nodiscard]] QString bundlePath() const { return m_path; }
    /// The folder its resources live in.
    [[nodiscard]] QString resourcePath() const { return m_resourcePath; }
    [[nodiscard]] bool exists() const;

    /// The path of resource "<name>.<type>" (just `name` when type is empty, or when name already
    /// ends in ".<type>") in the resource folder or `subfolder` of it; empty when absent or when the
    /// name would leave the bundle ("..", an absolute name, a link resolving outside).
    [[nodiscard]] QString pathForResource(const QString &name, const QString &type,
                                          const QString &subfolder = {}) const;
    /// The paths of every resource ending in ".<type>" in the resource folder or a subfolder of it.
    [[nodiscard]] QStringList pathsForResourcesOfType(const QString &type, const QString &subfolder = {}) const;

    /// Info.plist as a dictionary; empty when missing or malformed (logged once).
    [[nodiscard]] QVariantMap infoDictionary() const;
    /// One key of infoDictionary(); a null QVariant when absent.
    [[nodiscard]] QVariant objectForInfoDictionaryKey(const QString &key) const;
    /// CFBundleIdentifier, or empty.
    [[nodiscard]] QString bundleIdentifier() const;

    /// The localised string for `key` in "<table>.strings" ("Localizable" when table is empty), read
    /// from the resource folder or its "en.lproj". When the key is missing: `value` when given, else
    /// the key itself.
    [[nodiscard]] QString localizedString(const QString &key, const QString &value = {},
                                          const QString &table = {}) const;
    /// The whole table; empty when missing or malformed.
    [[nodiscard]] QHash<QString, QString> stringTable(const QString &table) const;

private:
    QString m_path;
    QString m_resourcePath;
    mutable QMutex m_mutex; // guards the caches: lookups may come from worker threads
    mutable std::optional<QVariantMap> m_info;
    mutable QHash<QString, QHash<QString, QString>> m_tables;
};

/// Parses a string table: the old-style form ("key" = "value"; with /* */ and // comments, the
/// escapes \n \t \r \" \\ \' \Uxxxx \uxxxx and octal, unquoted keys of word characters) or a
/// property-list dictionary of strings. UTF-8, or UTF-16 with a byte-order mark. Nothing, with the
/// reason and line in `error`, when malformed.
[[nodiscard]] std::optional<QHash<QString, QString>> parseStringsFile(const QByteArray &data,
                                                                      QString *error = nullptr);

/// True when `path` resolves (links followed) to `folder` or a path inside it, compared as canonical
/// paths component by component. False when either does not exist.
[[nodiscard]] bool isPathInsideFolder(const QString &path, const QString &folder);

} // namespace platform
