// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File versions: earlier states of a file (or package) kept as copies in a store folder.
//
// Each item has a folder in the store named by the item's identifier, which the item carries in an
// extended attribute so that its versions follow it through renames. Where the file system keeps no
// attributes (or a save dropped them) the identifier is made from the item's path without its
// extension, so a note switched between a file and a package keeps its versions. A version is a
// whole copy written atomically; the oldest versions are removed past a limit per item.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

struct FileVersion {
    /// The stored copy.
    QString path;
    /// The item's file name when the version was added.
    QString originalName;
    /// When the version was added (UTC, millisecond precision).
    QDateTime modificationDate;
};

class VersionStore
{
public:
    /// The attribute (without the "user." namespace) that holds an item's identifier.
    static inline const QString identifierAttribute = QStringLiteral("app.skiffpane.version-id");
    static constexpr int kDefaultMaximumVersions = 100;

    /// A store in `root` (created on the first version).
    explicit VersionStore(const QString &root);

    [[nodiscard]] QString root() const { return m_root; }
    [[nodiscard]] int maximumVersionsPerItem() const { return m_maximumVersions; }
    void setMaximumVersionsPerItem(int count) { m_maximumVersions = count > 0 ? count : 1; }

    /// Adds a version of the item at `url` holding the contents of the item at `contentsURL` (usually
    /// the same). Nothing, with the reason in `error`, when it cannot be read or stored.
    std::optional<FileVersion> addVersionOfItemAtURL(const QUrl &url, const QUrl &contentsURL, QString *error = nullptr);
    /// The stored versions of the item at `url`, oldest first.
    [[nodiscard]] QList<FileVersion> otherVersionsOfItemAtURL(const QUrl &url) const;
    /// Puts a copy of `version` at `url` in place of the item there (atomically).
    bool replaceItemAtURL(const FileVersion &version, const QUrl &url, QString *error = nullptr) const;
    /// Removes every stored version of the item at `url`.
    bool removeOtherVersionsOfItemAtURL(const QUrl &url, QString *error = nullptr) const;

    /// The identifier of the item at `path`, giving it one when it has none.
    [[nodiscard]] static QString identifierOfItem(const QString &path);

private:
    [[nodiscard]] QString folderOfItem(const QString &path) const;
    void prune(const QString &folder) const;

    QString m_root;
    int m_maximumVersions = kDefaultMaximumVersions;
};

} // namespace platform
