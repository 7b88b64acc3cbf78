// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/metadataitem.h"

#include "platform/data/propertylist.h"
#include "platform/files/extendedattributes.h"
#include "platform/text/rtfreader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

// Answers questions about one file on demand, doing the costly work at the first request and
// keeping the result in the item. The status from lstat decides whether a file may be opened, and
// the MIME type follows from that status, the name or the first bytes. The MIME type is then
// mapped to a platform identifier, widened into a type tree through the tables below, and the tree
// gives the kind group. Text takes its own path from the MIME type to a plain, RTF or PDF reader.
// The lookup tables and the text kinds are shared by all items, while an item's own cached fields
// have no lock, so one item must not be used by two threads at once.
struct TypeEntry {
    const char *identifier;
    // Direct parents only; conformingTypes() climbs the rest of the way. The order matters,
    // because it becomes the order of the type tree.
    const char *parents; ///< space-separated
};

// The platform's type identifiers for the common kinds, and what each conforms to.
constexpr TypeEntry kTypeParents[] = {
    {"public.data", "public.item"},
    {"public.content", "public.item"},
    {"public.directory", "public.item"},
    {"public.folder", "public.directory"},
    {"public.symlink", "public.item"},
    {"public.text", "public.data public.content"},
    {"public.plain-text", "public.text"},
    {"public.utf8-plain-text", "public.plain-text"},
    {"public.source-code", "public.plain-text"},
    {"public.script", "public.source-code"},
    {"public.shell-script", "public.script"},
    {"public.python-script", "public.script"},
    {"public.c-source", "public.source-code"},
    {"public.c-header", "public.source-code"},
    {"public.c-plus-plus-source", "public.source-code"},
    {"public.html", "public.text"},
    {"public.xml", "public.text"},
    {"public.json", "public.text"},
    {"public.rtf", "public.text"},
    {"public.comma-separated-values-text", "public.text"},
    {"public.image", "public.data public.content"},
    {"public.jpeg", "public.image"},
    {"public.png", "public.image"},
    {"public.tiff", "public.image"},
    {"com.compuserve.gif", "public.image"},
    {"com.microsoft.bmp", "public.image"},
    {"public.svg-image", "public.image"},
    {"org.webmproject.webp", "public.image"},
    {"public.heic", "public.image"},
    {"public.audiovisual-content", "public.data public.content"},
    {"public.movie", "public.audiovisual-content"},
    {"public.mpeg-4", "public.movie"},
    {"com.apple.quicktime-movie", "public.movie"},
    {"public.avi", "public.movie"},
    {"org.matroska.mkv", "public.movie"},
    {"org.webmproject.webm", "public.movie"},
    {"public.audio", "public.audiovisual-content"},
    {"public.mp3", "public.audio"},
    {"public.mpeg-4-audio", "public.audio"},
    {"com.microsoft.waveform-audio", "public.audio"},
    {"org.xiph.flac", "public.audio"},
    {"public.composite-content", "public.content"},
    {"com.adobe.pdf", "public.data public.composite-content"},
    {"public.archive", "public.data"},
    {"public.zip-archive", "public.archive"},
    {"org.gnu.gnu-zip-archive", "public.archive"},
    {"org.gnu.gnu-zip-tar-archive", "public.archive"},
    {"public.tar-archive", "public.archive"},
    {"public.bzip2-archive", "public.archive"},
    {"org.tukaani.xz-archive", "public.archive"},
    {"org.7-zip.7-zip-archive", "public.archive"},
    {"public.presentation", "public.composite-content"},
    {"org.openxmlformats.presentationml.presentation", "public.presentation public.data"},
    {"com.microsoft.powerpoint.ppt", "public.presentation public.data"},
    {"org.oasis-open.opendocument.presentation", "public.presentation public.data"},
    {"public.spreadsheet", "public.composite-content"},
    {"org.openxmlformats.spreadsheetml.sheet", "public.spreadsheet public.data"},
    {"com.microsoft.excel.xls", "public.spreadsheet public.data"},
    {"org.oasis-open.opendocument.spreadsheet", "public.spreadsheet public.data"},
    {"org.openxmlformats.wordprocessingml.document", "public.composite-content public.data"},
    {"com.microsoft.word.doc", "public.composite-content public.data"},
    {"org.oasis-open.opendocument.text", "public.composite-content public.data"},
    {"public.executable", "public.item"},
    {"public.unix-executable", "public.executable public.data"},
    {"com.apple.application", "public.executable public.data"},
};

// Several MIME names may share one identifier, as text/xml and application/xml do. A MIME name
// listed twice would keep only its later entry, since the hash insert replaces the earlier one.
struct MimeEntry {
    const char *mime;
    const char *identifier;
};

// Looked up by the exact name that QMimeType::name() returns, so an alias listed here would not
// match. An identifier added here also needs a row in kTypeParents, or conformingTypes() returns
// it without any parents.
constexpr MimeEntry kMimeTypes[] = {
    {"inode/directory", "public.folder"},
    {"inode/symlink", "public.symlink"},
    {"text/plain", "public.plain-text"},
    {"text/html", "public.html"},
    {"application/xml", "public.xml"},
    {"text/xml", "public.xml"},
    {"application/json", "public.json"},
    {"text/rtf", "public.rtf"},
    {"application/rtf", "public.rtf"},
    {"text/csv", "public.comma-separated-values-text"},
    {"text/x-csrc", "public.c-source"},
    {"text/x-chdr", "public.c-header"},
    {"text/x-c++src", "public.c-plus-plus-source"},
    {"application/x-shellscript", "public.shell-script"},
    {"text/x-python", "public.python-script"},
    {"text/x-python3", "public.python-script"},
    {"image/jpeg", "public.jpeg"},
    {"image/png", "public.png"},
    {"image/tiff", "public.tiff"},
    {"image/gif", "com.compuserve.gif"},
    {"image/bmp", "com.microsoft.bmp"},
    {"image/svg+xml", "public.svg-image"},
    {"image/webp", "org.webmproject.webp"},
    {"image/heif", "public.heic"},
    {"video/mp4", "public.mpeg-4"},
    {"video/quicktime", "com.apple.quicktime-movie"},
    {"video/x-msvideo", "public.avi"},
    {"video/x-matroska", "org.matroska.mkv"},
    {"video/webm", "org.webmproject.webm"},
    {"audio/mpeg", "public.mp3"},
    {"audio/mp4", "public.mpeg-4-audio"},
    {"audio/x-wav", "com.microsoft.waveform-audio"},
    {"audio/vnd.wave", "com.microsoft.waveform-audio"},
    {"audio/flac", "org.xiph.flac"},
    {"application/pdf", "com.adobe.pdf"},
    {"application/zip", "public.zip-archive"},
    {"application/gzip", "org.gnu.gnu-zip-archive"},
    {"application/x-compressed-tar", "org.gnu.gnu-zip-tar-archive"},
    {"application/x-tar", "public.tar-archive"},
    {"application/x-bzip", "public.bzip2-archive"},
    {"application/x-bzip2", "public.bzip2-archive"},
    {"application/x-xz", "org.tukaani.xz-archive"},
    {"application/x-7z-compressed", "org.7-zip.7-zip-archive"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "org.openxmlformats.presentationml.presentation"},
    {"application/vnd.ms-powerpoint", "com.microsoft.powerpoint.ppt"},
    {"application/vnd.oasis.opendocument.presentation", "org.oasis-open.opendocument.presentation"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "org.openxmlformats.spreadsheetml.sheet"},
    {"application/vnd.ms-excel", "com.microsoft.excel.xls"},
    {"application/vnd.oasis.opendocument.spreadsheet", "org.oasis-open.opendocument.spreadsheet"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "org.openxmlformats.wordprocessingml.document"},
    {"application/msword", "com.microsoft.word.doc"},
    {"application/vnd.oasis.opendocument.text", "org.oasis-open.opendocument.text"},
    {"application/x-desktop", "com.apple.application"},
    {"application/x-executable", "public.unix-executable"},
    {"application/x-pie-executable", "public.unix-executable"},
};

// Built at the first call and only read afterwards. The language makes the initialisation of a
// local static thread-safe, so callers need no lock.
const QHash<QString, QStringList> &typeParents()
{
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> t;
        // Splitting turns "public.data public.content" into a list of two parents, in that order.
        for (const TypeEntry &e : kTypeParents)
            t.insert(QString::fromLatin1(e.identifier), QString::fromLatin1(e.parents).split(u' ', Qt::SkipEmptyParts));
        return t;
    }();
    return table;
}

// A lookup with value() gives an empty string for an unlisted MIME name, which contentTypeTree()
// takes to mean that the type has no identifier of its own.
const QHash<QString, QString> &identifiersByMime()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const MimeEntry &e : kMimeTypes)
            t.insert(QString::fromLatin1(e.mime), QString::fromLatin1(e.identifier));
        return t;
    }();
    return table;
}

// Tries UTF-8 first and falls back to Latin-1, which cannot fail because each byte maps to one
// character. With the bytes 63 61 66 E9 20, E9 opens a longer sequence that 20 does not continue,
// so the whole input is read as Latin-1 and gives "café ".
QString decodeText(const QByteArray &bytes)
{
    // The decoder keeps state: an unfinished sequence at the very end, such as E2 82 without its
    // AC, is held back and not counted as an error.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // A cut at the cap may split the last character; other errors mean another encoding.
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// None makes textContent() return an empty string without opening the file for its text.
enum class TextKind { None, Plain, Rtf, Pdf };

// Which way a type's text is read, remembered per type: asking the MIME database about a type's
// parents takes its lock, and a search asks for every file.
TextKind textKindOf(const QMimeType &mime)
{
    // Guards `kinds`, which is shared by all items whatever thread they run on.
    static std::mutex lock;
    static QHash<QString, TextKind> kinds;
    const QString name = mime.name();
    {
        std::lock_guard guard(lock);
        const auto it = kinds.constFind(name);
        if (it != kinds.constEnd())
            return *it;
    }
    // The lock is not held while the MIME database is asked, so a slow lookup does not stop other
    // threads. Two threads may then work out the same type at once; both reach the same answer,
    // and the second insert changes nothing.
    TextKind kind = TextKind::None;
    // The specific kinds are tested before text/plain: a type that inherits from both RTF and
    // plain text would otherwise be read with its markup.
    if (mime.inherits(QStringLiteral("application/pdf")))
        kind = TextKind::Pdf;
    else if (mime.inherits(QStringLiteral("text/rtf")) || mime.inherits(QStringLiteral("application/rtf")))
        kind = TextKind::Rtf;
    else if (mime.inherits(QStringLiteral("text/plain")))
        kind = TextKind::Plain;
    std::lock_guard guard(lock);
    kinds.insert(name, kind);
    return kind;
}

// Joins both parts into one number: 10 s and 500000000 ns give 10.5. At present-day dates a double
// resolves roughly a quarter of a microsecond, so nanoseconds are not kept exactly.
double seconds(const struct timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

// A given status is copied, so it need not outlive the call; it should come from lstat, since the
// type checks rely on links showing as links. The `cancelled` flag is kept as a pointer and must
// outlive the item; null means that reading cannot be cancelled.
MetadataItem::MetadataItem(const QString &path, const struct stat *status, const std::atomic_bool *cancelled)
    : m_path(path), m_cancelled(cancelled)
{
    if (status) {
        m_status = *status;
        m_exists = true;
        m_statusRead = true;
    }
}

void MetadataItem::readStatus() const
{
    if (m_statusRead)
        return;
    // Set before the call, so that a failure is remembered as well: an item missing now stays
    // missing for this object, even if the file appears later.
    m_statusRead = true;
    m_exists = ::lstat(QFile::encodeName(m_path).constData(), &m_status) == 0;
}

// "/a/b.txt" gives "b.txt", a path without a slash is returned whole, and a path ending in a slash
// gives an empty name.
QString MetadataItem::name() const
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    return slash < 0 ? m_path : m_path.mid(slash + 1);
}

// Directories and missing items count as 0. For a symbolic link, lstat reports the length of the
// target path, not the size of the target.
qint64 MetadataItem::size() const
{
    readStatus();
    return m_exists && !S_ISDIR(m_status.st_mode) ? qint64(m_status.st_size) : 0;
}

double MetadataItem::date(MetadataAttribute attribute)
{
    readStatus();
    // NaN makes every ordering or equality comparison false, so a missing item matches no date
    // range.
    if (!m_exists)
        return std::nan("");
    switch (attribute) {
    case MetadataAttribute::FSContentChangeDate:
    case MetadataAttribute::ContentModificationDate:
        return seconds(m_status.st_mtim);
    case MetadataAttribute::LastUsedDate:
        return seconds(m_status.st_atim);
    case MetadataAttribute::FSCreationDate:
    case MetadataAttribute::ContentCreationDate: {
        // The birth time is not part of struct stat, so it takes a second call even when the
        // constructor was given a status. The returned mask has to be checked too, because statx
        // can succeed on a file system that records no birth time.
        struct statx x {};
        if (::statx(AT_FDCWD, QFile::encodeName(m_path).constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                    STATX_BTIME, &x) == 0 && (x.stx_mask & STATX_BTIME))
            return double(x.stx_btime.tv_sec) + double(x.stx_btime.tv_nsec) / 1e9;
        // Without a birth time, the earlier of the change dates is the best guess.
        return std::min(seconds(m_status.st_mtim), seconds(m_status.st_ctim));
    }
    default:
        return std::nan("");
    }
}

// Returns nothing when the file cannot be opened as a regular file, but an empty array when it is
// simply empty. Fewer bytes than asked for is a normal result.
std::optional<QByteArray> MetadataItem::readHead(qint64 limit) const
{
    if (!isRegularFile())
        return std::nullopt;
    // The path may have come to name something else since lstat. O_NOFOLLOW makes the open fail on
    // a final link, and O_NONBLOCK keeps it from hanging on a FIFO that has no writer.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    // Checks the object actually opened; from here on, replacing the path no longer matters.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // With a limit of 4096, a file of 1000 bytes asks for 1000. A size of 0 skips the loop
    // altogether.
    const qint64 wanted = std::min<qint64>(limit, qint64(opened.st_size));
    QByteArray bytes;
    bytes.resize(wanted);
    qint64 got = 0;
    // A single read may return less than asked, so reading goes on until the count is reached, the
    // file ends early, an error occurs or the search is cancelled. What was read up to then is
    // kept.
    while (got < wanted) {
        if (m_cancelled && m_cancelled->load())
            break;
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(wanted - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // Cuts off the part of the buffer that was never filled, as when the file shrank during
    // reading.
    bytes.truncate(got);
    return bytes;
}

// The reference points into the item's cache and is valid only as long as the item.
const QMimeType &MetadataItem::mimeType()
{
    if (m_mime)
        return *m_mime;
    readStatus();
    QMimeDatabase db;
    const mode_t mode = m_status.st_mode;
    // Anything but a regular file gets its type from the status alone, so it is never opened to
    // find out what it is. A missing item gets the general binary type.
    QString special;
    if (!m_exists)
        special = QStringLiteral("application/octet-stream");
    else if (S_ISDIR(mode))
        special = QStringLiteral("inode/directory");
    else if (S_ISLNK(mode))
        special = QStringLiteral("inode/symlink");
    else if (S_ISFIFO(mode))
        special = QStringLiteral("inode/fifo");
    else if (S_ISCHR(mode))
        special = QStringLiteral("inode/chardevice");
    else if (S_ISBLK(mode))
        special = QStringLiteral("inode/blockdevice");
    else if (S_ISSOCK(mode))
        special = QStringLiteral("inode/socket");
    if (!special.isEmpty()) {
        m_mime = db.mimeTypeForName(special);
        return *m_mime;
    }
    // The name first; the first bytes (read here, without blocking) only when the name says nothing.
    QMimeType type = db.mimeTypeForFile(name(), QMimeDatabase::MatchExtension);
    // The default type is application/octet-stream, meaning that the name gave no match. An empty
    // "notes.txt" therefore stays plain text, while an empty "notes" becomes
    // application/x-zerosize. If the head cannot be read, the default type stands.
    if (type.isDefault()) {
        if (m_status.st_size == 0)
            type = db.mimeTypeForName(QStringLiteral("application/x-zerosize"));
        else if (const std::optional<QByteArray> head = readHead(4096))
            type = db.mimeTypeForData(*head);
    }
    m_mime = type;
    return *m_mime;
}

// Walks the parents breadth first by appending to the list it is iterating over. "public.jpeg"
// adds public.image, then public.data and public.content, then public.item once, although both of
// the last two name it. An unknown identifier comes back alone.
QStringList MetadataItem::conformingTypes(const QString &identifier)
{
    QStringList out{identifier};
    // The index is used instead of iterators because append() may move the list's storage. The
    // duplicate check already ends a cycle in the table; the size bound also limits how far a
    // large table is followed.
    for (qsizetype i = 0; i < out.size() && out.size() < 64; ++i) {
        for (const QString &parent : typeParents().value(out.at(i))) {
            if (!out.contains(parent))
                out.append(parent);
        }
    }
    return out;
}

// Fills m_contentType along with the tree, which contentType() relies on.
const QStringList &MetadataItem::contentTypeTree()
{
    if (m_typeTree)
        return *m_typeTree;
    const QMimeType &mime = mimeType();
    QStringList tree;
    // Keeps the first occurrence, so calls must run from the most specific type to the most
    // general to preserve the order of the tree.
    const auto add = [&tree](const QString &identifier) {
        for (const QString &t : conformingTypes(identifier)) {
            if (!tree.contains(t))
                tree.append(t);
        }
    };
    const QString own = identifiersByMime().value(mime.name());
    m_contentType = own.isEmpty() ? mime.name() : own;
    add(*m_contentType);
    // A type without an identifier of its own takes those of the types it derives from; one with
    // its own keeps its own (an office document is no zip archive to the user).
    if (own.isEmpty()) {
        for (const QString &ancestor : mime.allAncestors()) {
            const QString id = identifiersByMime().value(ancestor);
            if (!id.isEmpty())
                add(id);
        }
    }
    // Catches types the tables do not know. An image/x-foo with no listed ancestor begins with its
    // own MIME name and then gets public.image, public.data, public.content and public.item.
    const QString name = mime.name();
    if (name.startsWith(u"image/"))
        add(QStringLiteral("public.image"));
    else if (name.startsWith(u"video/"))
        add(QStringLiteral("public.movie"));
    else if (name.startsWith(u"audio/"))
        add(QStringLiteral("public.audio"));
    else if (name.startsWith(u"text/"))
        add(QStringLiteral("public.text"));
    if (isRegularFile())
        add(QStringLiteral("public.data"));
    // Added for everything, so that even a missing item or a socket conforms to public.item.
    add(QStringLiteral("public.item"));
    m_typeTree = tree;
    return *m_typeTree;
}

QString MetadataItem::contentType()
{
    (void)contentTypeTree();
    // Has a value here in any case: contentTypeTree() sets it before m_typeTree, and returns early
    // only when m_typeTree is already set.
    return *m_contentType;
}

QString MetadataItem::kind()
{
    // The description may start in lower case, so "plain text document" becomes "Plain text
    // document". The check for empty is needed before the first character is accessed.
    QString comment = mimeType().comment();
    if (!comment.isEmpty())
        comment[0] = comment.at(0).toUpper();
    return comment;
}

// The first match wins, so the order is part of the result. PDFs, presentations, pictures, movies
// and music all conform to public.content as well and would end up as Documents if that were
// tested earlier. A zip archive reaches only public.archive, public.data and public.item, and so
// has no group.
KindGroup MetadataItem::group()
{
    // Answered from the status alone, without working out a MIME type.
    if (isDirectory())
        return KindGroup::Folders;
    const QStringList &tree = contentTypeTree();
    const auto is = [&tree](const char *identifier) { return tree.contains(QLatin1StringView(identifier)); };
    if (is("com.apple.application"))
        return KindGroup::Applications;
    if (is("com.adobe.pdf"))
        return KindGroup::PDF;
    if (is("public.image"))
        return KindGroup::Pictures;
    if (is("public.movie"))
        return KindGroup::Movies;
    if (is("public.audio"))
        return KindGroup::Music;
    if (is("public.presentation"))
        return KindGroup::Presentations;
    if (is("public.content"))
        return KindGroup::Documents;
    return KindGroup::None;
}

const QStringList &MetadataItem::userTags()
{
    if (m_tags)
        return *m_tags;
    readStatus();
    QStringList tags;
    if (m_exists && !S_ISLNK(m_status.st_mode)) {
        if (const std::optional<QByteArray> value = getXattr(m_path, QStringLiteral("com.apple.metadata:_kMDItemUserTags"))) {
            if (const std::optional<QVariant> plist = readPropertyList(*value)) {
                // A value that is not a list yields no entries, and entries that are not strings
                // are skipped. "Work\n4" gives the tag "Work"; an entry without a line break is
                // kept whole.
                for (const QVariant &v : plist->toList()) {
                    // "Name\nColour index": the name is what a query compares.
                    if (const std::optional<QString> tag = plistString(v))
                        tags.append(tag->section(u'\n', 0, 0));
                }
            }
        }
    }
    // An empty result is stored too, so an item without tags has its attribute read only once.
    m_tags = tags;
    return *m_tags;
}

const QString &MetadataItem::finderComment()
{
    if (m_comment)
        return *m_comment;
    readStatus();
    QString comment;
    if (m_exists && !S_ISLNK(m_status.st_mode)) {
        if (const std::optional<QByteArray> value = getXattr(m_path, QStringLiteral("com.apple.metadata:kMDItemFinderComment"))) {
            // The attribute may hold a binary or XML property list, told by how it starts, or bare
            // text, which is read as UTF-8. A property list whose value is not a string gives an
            // empty comment.
            const std::optional<QVariant> plist = value->startsWith("bplist") || value->startsWith("<?xml")
                                                      ? readPropertyList(*value)
                                                      : std::nullopt;
            comment = plist ? plistString(*plist).value_or(QString()) : QString::fromUtf8(*value);
        }
    }
    m_comment = comment;
    return *m_comment;
}

bool MetadataItem::canReadPdfText()
{
    // Looked up once per process: installing or removing the tool later is not noticed until a
    // restart.
    static const bool available = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    return available;
}

// Runs pdftotext with its output on a pipe and collects it until the end, the text cap, the time
// limit or cancellation. Text received before an early stop is still returned; a failure to start
// gives an empty string.
QString MetadataItem::pdfText() const
{
    static const QByteArray tool = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("pdftotext")));
    if (tool.isEmpty() || !m_path.startsWith(u'/'))
        return {};
    // Only what begins as a PDF is worth a process.
    const std::optional<QByteArray> head = readHead(1024);
    if (!head || !head->contains("%PDF-"))
        return {};
    // Close-on-exec keeps both ends out of processes that other threads start meanwhile, since a
    // stray copy of the write end would delay the end of file. The adddup2 action below gives the
    // child a standard output without that flag.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray file = QFile::encodeName(m_path);
    // An argument vector, never a shell; the path is absolute, so it cannot pass for an option.
    char *argv[] = {const_cast<char *>("pdftotext"), const_cast<char *>("-q"), const_cast<char *>("-enc"),
                    const_cast<char *>("UTF-8"), const_cast<char *>(file.constData()), const_cast<char *>("-"), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself, not -1 with errno, hence the comparison with 0.
    const int spawned = ::posix_spawn(&pid, tool.constData(), &actions, nullptr, argv, environ);
    // The parent's write end is closed right after this, before any reading: while it stayed open,
    // the pipe would never report end of file and the loop would run until its time limit.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return {};
    }
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    char buffer[64 * 1024];
    for (;;) {
        // Checked before each wait, so a stop takes effect between reads. The size may pass the
        // cap by up to one buffer of 64 KiB, which the truncation at the end removes.
        if ((m_cancelled && m_cancelled->load()) || clock.elapsed() > kPdfTimeoutMs || out.size() >= kTextContentCap)
            break;
        pollfd fd{pipeFds[0], POLLIN, 0};
        // Waits 100 ms at most, so that cancellation and the time limit are noticed even while the
        // tool writes nothing.
        const int ready = ::poll(&fd, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the tool has closed its output, the normal end.
        if (n <= 0)
            break;
        out.append(buffer, qsizetype(n));
    }
    ::close(pipeFds[0]);
    ::kill(pid, SIGKILL); // harmless when it has ended; reaped just below either way
    // Collects the ended child, which would otherwise remain as a zombie for each PDF read. The
    // loop repeats the wait when a signal interrupts it; the exit status itself is not used.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out.truncate(kTextContentCap);
    return decodeText(out);
}

const QString &MetadataItem::textContent()
{
    if (m_text)
        return *m_text;
    // Set first, so that the early returns below leave a cached empty text and a file that cannot
    // be read is not tried again.
    m_text = QString();
    readStatus();
    if (!isRegularFile() || m_status.st_size == 0)
        return *m_text;
    const TextKind kind = textKindOf(mimeType());
    if (kind == TextKind::Pdf) {
        m_text = pdfText();
        return *m_text;
    }
    const bool rtf = kind == TextKind::Rtf;
    if (kind == TextKind::None)
        return *m_text;
    // The cap counts bytes in the file, not characters of text: for RTF the markup uses up part of
    // it.
    const std::optional<QByteArray> bytes = readHead(kTextContentCap);
    if (!bytes)
        return *m_text;
    // Only what is RTF goes to the reader (which logs what it cannot read): a misnamed file is text.
    if (rtf && bytes->startsWith("{\\rtf")) {
        // When the reader returns no document, control falls through and the raw bytes are decoded
        // as text, markup included.
        if (const std::optional<RichTextDocument> document = readRtf(*bytes)) {
            m_text = document->text.string();
            return *m_text;
        }
    }
    m_text = decodeText(*bytes);
    return *m_text;
}

} // namespace platform
