// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/bookmark.h"

#include "platform/data/propertylist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <sys/stat.h>

namespace platform {

namespace {

// Turns a path into a small property list holding its canonical form, device and inode, and later
// finds the item again from that. create() gathers the identity, through a per-thread folder cache
// while a SteadyFolders scope is open, and writes it with the direct writer or, for values that
// one does not cover, the general writer. resolve() parses the data and compares identities at the
// recorded path first, then at the candidates. The access counts are separate bookkeeping under a
// mutex.
const QString kVersionKey = QStringLiteral("SKPBookmarkVersion");
const QString kPathKey = QStringLiteral("path");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
const QString kDirectoryKey = QStringLiteral("directory");

// Device and inode together name an item while it exists. A rename within one file system keeps
// both, which is how resolve() recognises a moved item.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    bool directory = false;
};

// stat() follows links, so the identity is that of the target, not of the link.
std::optional<Identity> identityOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{quint64(st.st_dev), quint64(st.st_ino), S_ISDIR(st.st_mode)};
}

bool setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The bookmark dictionary as a binary property list written directly: a document stores one of its
// own file on every read, and the general writer costs far more than this fixed shape needs. The
// bytes are exactly those the general writer makes: its objects in the same order, and nothing for
// it to share (the caller checks that the three numbers differ and the path has no surrogates).
class BinaryBookmarkWriter
{
public:
    // Output and offsets are appended to and never cleared, so one writer object makes one
    // bookmark.
    QByteArray write(const QString &path, quint64 device, quint64 inode, bool directory)
    {
        m_out.reserve(96 + path.size() * 2);
        m_out.append("bplist00", 8);
        // Object 0, the dictionary: five key references, then five value references.
        m_offsets.append(m_out.size());
        // 0xD5 marks a dictionary of five pairs. Keys are objects 1, 3, 5, 7, 9 and values 2, 4,
        // 6, 8, 10, so the objects below must alternate key and value. The keys stand in the
        // sorted order of a QVariantMap, capitals first.
        m_out.append(char(0xD5));
        for (char ref = 1; ref <= 10; ref += 2)
            m_out.append(ref);
        for (char ref = 2; ref <= 10; ref += 2)
            m_out.append(ref);
        asciiString(kVersionKey);
        integer(quint64(Bookmark::kVersion));
        asciiString(kDeviceKey);
        integer(device);
        asciiString(kDirectoryKey);
        // The boolean is written without a helper, so its offset is recorded by hand; leaving it
        // out would shift every later reference by one.
        m_offsets.append(m_out.size());
        m_out.append(char(directory ? 0x09 : 0x08));
        asciiString(kInodeKey);
        integer(inode);
        asciiString(kPathKey);
        string(path);

        const quint64 tableOffset = quint64(m_out.size());
        // The table lies behind all objects, so a width that holds its offset holds theirs: one
        // byte up to 255, two from 256.
        const int offsetSize = neededBytes(tableOffset);
        for (const qsizetype offset : std::as_const(m_offsets))
            bigEndian(quint64(offset), offsetSize);
        // The trailer is 32 bytes: six of padding, two sizes and three eight-byte numbers. Readers
        // find it from the end of the data, so nothing may follow it.
        m_out.append(6, '\0');
        m_out.append(char(offsetSize));
        m_out.append(char(1)); // object reference size: eleven objects
        bigEndian(quint64(m_offsets.size()), 8);
        bigEndian(0, 8); // the top object
        bigEndian(tableOffset, 8);
        return m_out;
    }

private:
    static int neededBytes(quint64 value)
    {
        return value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x100000000ULL ? 4 : 8;
    }
    void bigEndian(quint64 value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            m_out.append(char((value >> (8 * i)) & 0xFF));
    }
    // Records no offset, because marker() also uses it for lengths, which are part of their string
    // and not objects of their own.
    void integerBody(quint64 value)
    {
        const int bytes = neededBytes(value);
        // The low bits hold the power of two of the byte count: 300 needs two bytes and becomes
        // 0x11 0x01 0x2C.
        m_out.append(char(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)));
        bigEndian(value, bytes);
    }
    void integer(quint64 value)
    {
        m_offsets.append(m_out.size());
        integerBody(value);
    }
    void marker(int type, qsizetype length)
    {
        // Lengths up to 14 fit in the marker's low four bits; 15 there says that an integer with
        // the length follows. "path" starts with 0x54, the 18 characters of the version key with
        // 0x5F 0x10 0x12.
        if (length < 15) {
            m_out.append(char(type | int(length)));
        } else {
            m_out.append(char(type | 0x0F));
            integerBody(quint64(length));
        }
    }
    void asciiString(const QString &text)
    {
        m_offsets.append(m_out.size());
        marker(0x50, text.size());
        m_out.append(text.toLatin1());
    }
    void string(const QString &text)
    {
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii)
            return asciiString(text);
        m_offsets.append(m_out.size());
        // The length counts UTF-16 units, not bytes; each unit follows with its high byte first.
        marker(0x60, text.size());
        for (const QChar c : text) {
            m_out.append(char(c.unicode() >> 8));
            m_out.append(char(c.unicode() & 0xFF));
        }
    }

    QByteArray m_out;
    QList<qsizetype> m_offsets;
};

QMutex s_accessMutex;
QHash<QString, int> s_accessCounts;

// Empty when realpath() fails, as it does when a part of the path does not exist. The resolved
// buffer is malloc'd and freed here.
QString canonicalPath(const QString &path)
{
    QString canonical;
    if (char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr)) {
        canonical = QFile::decodeName(resolved);
        std::free(resolved);
    }
    return canonical;
}

// The open SteadyFolders scopes of this thread, and the canonical paths of the folders met in them.
thread_local int t_steadyDepth = 0;
// Null means that no scope is open, which create() tests before it takes the short way. Being per
// thread, the map needs no lock.
thread_local QHash<QString, QString> *t_canonicalFolders = nullptr;

// Inside a SteadyFolders scope: the canonical path and identity of the item at the absolute `path`
// from its folder's kept canonical path and one look at the item itself. Nothing for a link (its
// target may lie anywhere) or anything else the general way must settle.
std::optional<Identity> identityInSteadyFolder(const QString &path, QString *canonical)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (!p.startsWith(u'/') || slash < 0)
        return std::nullopt;
    const QString name = p.mid(slash + 1);
    // "/" leaves an empty name, and "." or ".." names no entry of the folder, so joining them to
    // the kept path would not give a canonical one.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const QString folder = slash == 0 ? QStringLiteral("/") : p.left(slash);
    auto known = t_canonicalFolders->constFind(folder);
    if (known == t_canonicalFolders->cend()) {
        // A folder that cannot be resolved is not kept, so the next call tries it again.
        const QString resolved = canonicalPath(folder);
        if (resolved.isEmpty())
            return std::nullopt;
        known = t_canonicalFolders->insert(folder, resolved);
    }
    // The root already is a slash: for "/etc" the folder adds nothing, which avoids "//etc".
    const QString item = (*known == QLatin1String("/") ? QString() : *known) + u'/' + name;
    struct stat st {};
    if (::lstat(QFile::encodeName(item).constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return std::nullopt;
    *canonical = item;
    return Identity{quint64(st.st_dev), quint64(st.st_ino), S_ISDIR(st.st_mode)};
}

} // namespace

Bookmark::SteadyFolders::SteadyFolders()
{
    // Nested scopes share the outermost one's map. Kept folder paths are not checked again while
    // it lives, so folders must not be moved or relinked inside a scope.
    if (t_steadyDepth++ == 0)
        t_canonicalFolders = new QHash<QString, QString>;
}

Bookmark::SteadyFolders::~SteadyFolders()
{
    // The depth is per thread, so a scope must end on the thread that opened it.
    if (--t_steadyDepth == 0) {
        delete t_canonicalFolders;
        t_canonicalFolders = nullptr;
    }
}

std::optional<QByteArray> Bookmark::create(const QString &path, QString *error)
{
    QString canonical;
    std::optional<Identity> id = !path.isEmpty() && t_canonicalFolders ? identityInSteadyFolder(path, &canonical)
                                                                       : std::nullopt;
    // Reached without a scope and also when the short way gave up, for instance on a link. The
    // identity is then read at the canonical path, so both describe the same item.
    if (!id) {
        canonical = path.isEmpty() ? QString() : canonicalPath(path);
        id = canonical.isEmpty() ? std::nullopt : identityOf(canonical);
    }
    if (!id) {
        setError(error, QStringLiteral("no item at %1").arg(path));
        return std::nullopt;
    }
    const quint64 version = quint64(kVersion);
    // A device and inode both 50 would be one shared object in the general writer's list, which
    // the fixed layout of eleven objects cannot express.
    const bool shareable = id->device == id->inode || id->device == version || id->inode == version;
    const bool surrogates = std::any_of(canonical.cbegin(), canonical.cend(), [](QChar c) { return c.isSurrogate(); });
    // Stored as signed integers: numbers past the signed range take the general writer's way.
    if (!shareable && !surrogates && id->device <= quint64(std::numeric_limits<qint64>::max())
        && id->inode <= quint64(std::numeric_limits<qint64>::max()))
        return BinaryBookmarkWriter().write(canonical, id->device, id->inode, id->directory);
    const QVariantMap map{
        {kVersionKey, kVersion},
        {kPathKey, canonical},
        // Stored as signed integers; the bits are kept exactly.
        {kDeviceKey, qint64(id->device)},
        {kInodeKey, qint64(id->inode)},
        {kDirectoryKey, id->directory},
    };
    return writePropertyList(map, PlistFormat::Binary, error);
}

std::optional<ResolvedBookmark> Bookmark::resolve(const QByteArray &data, const QStringList &candidates,
                                                  QString *error)
{
    // The size is checked before any parsing, so oversized data costs nothing more.
    if (data.isEmpty() || data.size() > kMaxSize) {
        setError(error, QStringLiteral("not bookmark data (%1 bytes)").arg(data.size()));
        return std::nullopt;
    }
    PlistReadOptions options;
    options.maxBytes = kMaxSize;
    options.maxDepth = 2;
    QString parseError;
    const std::optional<QVariant> plist = readPropertyList(data, &parseError, options);
    const std::optional<QVariantMap> map = plist ? plistDict(*plist) : std::nullopt;
    if (!map) {
        setError(error, QStringLiteral("damaged bookmark data: %1").arg(parseError));
        return std::nullopt;
    }
    const std::optional<qint64> version = plistInteger(*map, kVersionKey);
    const std::optional<QString> path = plistString(*map, kPathKey);
    const std::optional<qint64> device = plistInteger(*map, kDeviceKey);
    const std::optional<qint64> inode = plistInteger(*map, kInodeKey);
    // A missing flag is read as "not a directory" rather than as damage.
    const bool directory = plistBool(*map, kDirectoryKey).value_or(false);
    if (!version || *version < 1 || *version > kVersion) {
        setError(error, QStringLiteral("unknown bookmark version"));
        return std::nullopt;
    }
    // A relative path would depend on the working directory, and a null character would cut the
    // path short in the call to stat().
    if (!path || !device || !inode || !QDir::isAbsolutePath(*path) || path->contains(QChar(0))) {
        setError(error, QStringLiteral("damaged bookmark data: missing or invalid fields"));
        return std::nullopt;
    }
    // The casts undo the signed storage bit for bit: a stored -1 is again the largest 64-bit
    // number.
    const Identity recorded{quint64(*device), quint64(*inode), directory};
    // Inode numbers can be used again after a deletion; the directory flag keeps a file from
    // passing for a folder that had the same number.
    const auto sameItem = [&](const std::optional<Identity> &id) {
        return id && id->device == recorded.device && id->inode == recorded.inode
               && id->directory == recorded.directory;
    };

    const QString recordedPath = QDir::cleanPath(*path);
    const std::optional<Identity> atPath = identityOf(recordedPath);
    // Only this outcome carries false: the same item, still at its recorded path.
    if (sameItem(atPath))
        return ResolvedBookmark{recordedPath, false};
    for (const QString &candidate : candidates) {
        if (sameItem(identityOf(candidate)))
            return ResolvedBookmark{QFileInfo(candidate).absoluteFilePath(), true};
    }
    // Another item of the same kind now has the path, as after a save that replaces the file and
    // so changes its inode. It is tried after the candidates, so that a moved original wins over
    // its replacement.
    if (atPath && atPath->directory == recorded.directory)
        return ResolvedBookmark{recordedPath, true};
    setError(error, QStringLiteral("the bookmarked item %1 is gone").arg(recordedPath));
    return std::nullopt;
}

// Counts nest, and the key is the exact string: stopAccessing() must get the same spelling, since
// paths are not made canonical here.
bool Bookmark::startAccessing(const QString &path)
{
    QMutexLocker lock(&s_accessMutex);
    ++s_accessCounts[path];
    return true;
}

void Bookmark::stopAccessing(const QString &path)
{
    QMutexLocker lock(&s_accessMutex);
    const auto it = s_accessCounts.find(path);
    // A stop without a matching start is ignored, so counts do not go below zero.
    if (it == s_accessCounts.end())
        return;
    if (--it.value() <= 0)
        s_accessCounts.erase(it);
}

int Bookmark::accessCount(const QString &path)
{
    QMutexLocker lock(&s_accessMutex);
    // value() gives 0 for an unknown path without adding an entry.
    return s_accessCounts.value(path);
}

} // namespace platform
