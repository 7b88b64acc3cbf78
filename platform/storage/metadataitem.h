// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The searchable attributes of one file, read when first asked for: names, size, dates, type
// identifiers and kind (from the file's MIME type through shared-mime-info), kind group, tags and
// comment (from the extended attributes), and text content.
//
// Only regular files are ever opened, without following links and without blocking (a FIFO,
// device or socket is never read), and never more than their size says: a /proc file, which
// claims a size of 0, gives no text. A file's text is read up to kTextContentCap; PDFs go through
// pdftotext when it is installed, with a time limit.

#include <QMimeType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <optional>
#include <sys/stat.h>

namespace platform {

/// The attributes a saved-search query can name.
enum class MetadataAttribute {
    FSName,
    DisplayName,
    FSSize,
    FSCreationDate,
    FSContentChangeDate,
    ContentModificationDate,
    ContentCreationDate,
    LastUsedDate,
    ContentType,
    ContentTypeTree,
    Kind,
    GroupId,
    UserTags,
    FinderComment,
    TextContent,
};

/// The kind groups of `_kMDItemGroupId`, with the numbers saved searches use for them.
enum class KindGroup {
    None = 0,
    Movies = 7,
    Applications = 8,
    Folders = 9,
    Music = 10,
    PDF = 11,
    Presentations = 12,
    Pictures = 13,
    Documents = 14,
};

class MetadataItem
{
public:
    /// At most this many bytes of a file's text are searched.
    static constexpr qint64 kTextContentCap = 4 * 1024 * 1024;
    /// pdftotext gets this long for one file.
    static constexpr int kPdfTimeoutMs = 10000;

    /// The item at `path`; its status (not following a final link) is taken when first needed,
    /// unless given.
    explicit MetadataItem(const QString &path, const struct stat *status = nullptr,
                          const std::atomic_bool *cancelled = nullptr);

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] bool exists() const { readStatus(); return m_exists; }
    [[nodiscard]] bool isDirectory() const { return exists() && S_ISDIR(m_status.st_mode); }
    [[nodiscard]] bool isRegularFile() const { return exists() && S_ISREG(m_status.st_mode); }
    [[nodiscard]] const struct stat &status() const { readStatus(); return m_status; }

    [[nodiscard]] QString name() const;
    [[nodiscard]] QString displayName() const { return name(); }
    [[nodiscard]] qint64 size() const;
    /// Seconds since 1970 (UTC) of a date attribute; NaN when the file system does not know it.
    [[nodiscard]] double date(MetadataAttribute attribute);
    [[nodiscard]] const QMimeType &mimeType();
    /// The type identifier (e.g. "public.jpeg"); the MIME type's name for types without one.
    [[nodiscard]] QString contentType();
    /// The type identifier and every one it conforms to, most specific first.
    [[nodiscard]] const QStringList &contentTypeTree();
    /// The type's description, as the desktop shows it ("PDF document").
    [[nodiscard]] QString kind();
    [[nodiscard]] KindGroup group();
    [[nodiscard]] const QStringList &userTags();
    [[nodiscard]] const QString &finderComment();
    /// The file's text (empty for files that hold none, or that cannot be read).
    [[nodiscard]] const QString &textContent();

    /// The identifiers `identifier` conforms to, itself first (known identifiers only).
    [[nodiscard]] static QStringList conformingTypes(const QString &identifier);
    /// Whether `pdftotext` is on the PATH (looked up once).
    [[nodiscard]] static bool canReadPdfText();

private:
    void readStatus() const;
    [[nodiscard]] std::optional<QByteArray> readHead(qint64 limit) const;
    [[nodiscard]] QString pdfText() const;

    QString m_path;
    mutable struct stat m_status {};
    mutable bool m_exists = false;
    mutable bool m_statusRead = false;
    const std::atomic_bool *m_cancelled = nullptr;
    std::optional<QMimeType> m_mime;
    std::optional<QStringList> m_typeTree;
    std::optional<QString> m_contentType;
    std::optional<QStringList> m_tags;
    std::optional<QString> m_comment;
    std::optional<QString> m_text;
};

} // namespace platform
