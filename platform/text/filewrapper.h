// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file or a folder tree held in memory: the unit a document reads and writes.
//
// A wrapper is a regular file (its bytes) or a directory (named children, each a wrapper). Copies
// share their data and are cheap; a change to one copy never shows in another. Files are read with
// QFile::readAll, never memory-mapped, so a file changed on disk by a sync service cannot change or
// crash an open document.

#include "platform/text/textlimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform {

class FileWrapper
{
public:
    enum class Kind { RegularFile, Directory };
    using Children = std::map<QString, FileWrapper>;

    /// An empty regular file.
    FileWrapper();
    /// A regular file holding `contents`.
    [[nodiscard]] static FileWrapper regularFile(const QByteArray &contents, const QString &preferredFilename = {});
    /// A directory holding `children` under their keys.
    [[nodiscard]] static FileWrapper directory(Children children = {}, const QString &preferredFilename = {});

    /// Reads the file or folder at `path` (a folder recursively, within `limits`). A symbolic link
    /// inside a folder is read as its target only when that target lies inside the top folder;
    /// other links, sockets and devices are skipped with a log line. Fails on a missing or
    /// unreadable item, or one past the limits, with a message in `error`.
    [[nodiscard]] static std::optional<FileWrapper> read(const QString &path, QString *error = nullptr,
                                                         const TextLimits &limits = {});

    /// Writes the wrapper to `path` atomically: a file through a save beside it, a folder by building
    /// it beside and swapping it in, so a failure leaves the item already at `path` as it was.
    /// An existing item of the other kind is replaced in the same way.
    [[nodiscard]] bool write(const QString &path, QString *error = nullptr) const;

    /// The template (for QTemporaryFile and QTemporaryDir) of the hidden name an item is staged
    /// under beside `target` before it is moved into place: ".skp-stage.NAME.XXXXXX.tmp". The
    /// prefix is ours alone, so that a clean-up never takes another program's staging files.
    [[nodiscard]] static QString stagingTemplate(const QString &target);

    /// Removes what killed writes left in `folder`: items named exactly as write() stages them
    /// (".skp-stage.NAME.XXXXXX.tmp" and "…-old.tmp") for a NAME that `isOurs` accepts, unchanged
    /// for longer than `age`, and only while NAME itself is in place (otherwise one of them may
    /// hold the only copy). Answers how many items were removed.
    static int removeStaleStaging(const QString &folder, const std::function<bool(const QString &)> &isOurs,
                                  std::chrono::seconds age = std::chrono::seconds(60));

    [[nodiscard]] Kind kind() const;
    [[nodiscard]] bool isRegularFile() const { return kind() == Kind::RegularFile; }
    [[nodiscard]] bool isDirectory() const { return kind() == Kind::Directory; }

    /// The name this wrapper would like on disk; set by read() to the item's own name.
    [[nodiscard]] QString preferredFilename() const;
    void setPreferredFilename(const QString &name);
    /// The name it was read under or stored under in its parent (empty for a new wrapper).
    [[nodiscard]] QString filename() const;
    void setFilename(const QString &name);

    /// When the item read() read was last changed (UTC), from the read itself; invalid for a folder
    /// and for a wrapper not read from disk.
    [[nodiscard]] QDateTime modificationDate() const;

    /// The bytes of a regular file; empty for a directory.
    [[nodiscard]] QByteArray regularFileContents() const;
    /// The children of a directory by name; empty for a regular file.
    [[nodiscard]] const Children &fileWrappers() const;
    /// The child called `name`, or nothing.
    [[nodiscard]] std::optional<FileWrapper> child(const QString &name) const;

    /// Adds `child` to a directory under its preferred name (or "Untitled"), made unique with
    /// "-2", "-3"... before the extension; answers the key used, or an empty string for a file.
    QString addFileWrapper(FileWrapper child);
    /// Adds a regular file with `contents`; as addFileWrapper.
    QString addRegularFile(const QByteArray &contents, const QString &preferredFilename);
    /// Removes the child called `name`; false when there is none.
    bool removeFileWrapper(const QString &name);

    /// True when both hold the same kind, bytes and children (names are not compared).
    [[nodiscard]] bool contentsEqual(const FileWrapper &other) const;
    /// Bytes in this wrapper's files, children included.
    [[nodiscard]] qsizetype totalSize() const;

private:
    struct Data;
    explicit FileWrapper(std::shared_ptr<Data> d);
    Data &detach();

    std::shared_ptr<const Data> m_d;
};

} // namespace platform
