// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/filewrapper.h"

#include "platform/base/fileio.h"
#include "platform/text/textlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

// Models a file or folder as a value, reads it from disk within size limits and writes it back by
// staging and swapping. Copies of a wrapper share this struct, and detach() clones it before a
// change, so a folder tree is cheap to pass around. Reading tries a plain file first and walks a
// folder only when that fails. Writing builds the complete item under a temporary name beside the
// target, gives it its mode, and only then moves it into place. What a cut-short write leaves
// behind is recognised by that name and cleared by a separate sweep.
struct FileWrapper::Data {
    Kind kind = Kind::RegularFile;
    QByteArray contents;
    Children children;
    QString preferredFilename;
    QString filename;
    QDateTime modified;
};

namespace {

// Logs the message, stores it if the caller wants it, and returns false so that a bool function
// can report and leave in one statement.
bool fail(QString *error, const QString &message)
{
    qCWarning(lcText).noquote() << message;
    if (error)
        *error = message;
    return false;
}

// Splits at the last dot and keeps the dot with the extension: "a.tar.gz" gives "a.tar" and ".gz".
// A leading dot does not start an extension, so ".hidden" stays whole.
QString splitName(const QString &name, QString *extension)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        extension->clear();
        return name;
    }
    *extension = name.mid(dot);
    return name.left(dot);
}

bool isInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    // Component-wise: "/a/bc" is not inside "/a/b".
    return canonicalPath == canonicalRoot
        || (canonicalPath.startsWith(canonicalRoot) && canonicalPath.at(canonicalRoot.size()) == u'/');
}

// Shared by the whole recursion of one read, so the byte and entry counts are totals for the
// package, not for one folder. `limits` is a reference and must outlive the read.
struct ReadState {
    const TextLimits &limits;
    QString root;
    qsizetype totalBytes = 0;
    int entries = 0;
    QString error;
};

// Reads one file or folder, calling itself for children. `path` is where the item was found, while
// `info` describes what it resolves to, which differs for a link. On failure the reason is left in
// `st.error` and the nullopt passes up through every level, so a partly read tree is never
// returned.
std::optional<FileWrapper> readItem(const QString &path, const QFileInfo &info, int depth, ReadState &st)
{
    if (info.isDir()) {
        // This also ends link cycles: a link to a folder above it still lies inside the root, so
        // the containment check lets it through.
        if (depth > st.limits.maxDirectoryDepth) {
            st.error = QStringLiteral("folder nesting too deep at %1").arg(path);
            return std::nullopt;
        }
        QDir dir(path);
        if (!dir.isReadable()) {
            st.error = QStringLiteral("cannot read folder %1").arg(path);
            return std::nullopt;
        }
        FileWrapper::Children children;
        const QFileInfoList list = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Name);
        for (const QFileInfo &childInfo : list) {
            // Counted before the link and file type checks, so skipped entries use up the limit
            // too.
            if (++st.entries > st.limits.maxDirectoryEntries) {
                st.error = QStringLiteral("too many files in %1").arg(path);
                return std::nullopt;
            }
            QFileInfo target = childInfo;
            if (childInfo.isSymLink()) {
                const QString canonical = childInfo.canonicalFilePath();
                // An empty canonical path means the link is broken; it is skipped like one that
                // leads outside, and the rest of the folder is still read.
                if (canonical.isEmpty() || !isInside(canonical, st.root)) {
                    qCWarning(lcText).noquote() << "skipping link leading out of" << st.root << ":" << childInfo.filePath();
                    continue;
                }
                target = QFileInfo(canonical);
            }
            if (!target.isFile() && !target.isDir()) {
                qCWarning(lcText).noquote() << "skipping special file" << childInfo.filePath();
                continue;
            }
            auto child = readItem(childInfo.filePath(), target, depth + 1, st);
            if (!child)
                return std::nullopt;
            // The child is known by its name in this folder, so a link keeps its own name and not
            // that of its target.
            child->setFilename(childInfo.fileName());
            child->setPreferredFilename(childInfo.fileName());
            children.emplace(childInfo.fileName(), std::move(*child));
        }
        FileWrapper w = FileWrapper::directory(std::move(children), info.fileName());
        return w;
    }
    const qsizetype cap = std::max(st.limits.maxRtfBytes, st.limits.maxAttachmentBytes);
    // The file may use the smaller of the per-file cap and what the package has left. With a cap
    // of 50, a package limit of 100 and 80 already read, the room is 20.
    const qsizetype room = std::max<qsizetype>(0, std::min(cap, st.limits.maxPackageBytes - st.totalBytes));
    // readRegularFile, not map(): the bytes must not change under us when the file is replaced.
    FileReadError readError;
    const std::optional<QByteArray> bytes = readRegularFile(path, room, &readError);
    if (!bytes) {
        st.error = readError.kind == FileReadError::TooLarge ? QStringLiteral("file too large: %1").arg(path)
                                                             : readError.message;
        return std::nullopt;
    }
    st.totalBytes += bytes->size();
    return FileWrapper::regularFile(*bytes, info.fileName());
}

// The new item takes over the old one's mode and user xattrs (tags, labels), so that replacing a
// note keeps what other programs stored on it. Only a real file or folder hands them on: a link's
// mode is always 0777, which would make the new item world-writable.
void copyMetadata(const QByteArray &from, const QByteArray &to)
{
    struct stat st;
    if (::lstat(from.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return;
    ::chmod(to.constData(), st.st_mode & 07777);
    // The first call asks only for the size of the name list, the second fetches it. If the list
    // has grown in between, the second call fails and the loop does not run.
    const ssize_t listSize = ::llistxattr(from.constData(), nullptr, 0);
    if (listSize <= 0)
        return;
    QByteArray names(listSize, '\0');
    const ssize_t got = ::llistxattr(from.constData(), names.data(), names.size());
    // The list is a run of names, each ended by a zero byte, so the step is the name's length plus
    // one.
    for (qsizetype i = 0; got > 0 && i < got;) {
        const char *name = names.constData() + i;
        const qsizetype len = qsizetype(std::strlen(name));
        if (std::strncmp(name, "user.", 5) == 0) {
            const ssize_t vsize = ::lgetxattr(from.constData(), name, nullptr, 0);
            if (vsize >= 0) {
                QByteArray value(vsize, '\0');
                const ssize_t vgot = ::lgetxattr(from.constData(), name, value.data(), value.size());
                // Writes the number of bytes actually read, which may be fewer than the size asked
                // for first. A value that cannot be read or set is passed over without failing the
                // save.
                if (vgot >= 0)
                    ::lsetxattr(to.constData(), name, value.constData(), size_t(vgot), 0);
            }
        }
        i += len + 1;
    }
}

// The process's umask, read without setting it (umask(2) reads it only by changing it, which races
// with other threads creating files). Staging items are made private; a complete one gets the mode
// any new item would have.
mode_t processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The number is octal: "Umask:\t0022" gives 022, which turns 0666 into 0644 and
                // 0777 into 0755.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
    // Used when the status file cannot be opened or has no readable Umask line.
    return 022;
}

// Child names are appended to a folder path, and a wrapper built in memory can carry any string as
// a name. These checks keep each child directly inside its parent.
bool isSafeChildName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// Creates `path` and everything under it, and expects nothing to exist there yet. It stops at the
// first error and leaves what it has made; write() calls it inside a temporary folder that is
// removed on failure.
bool writeTree(const FileWrapper &w, const QString &path, QString *error)
{
    if (w.isRegularFile()) {
        QFile f(path);
        // Cleared so that a failure which sets no errno falls back to Qt's own error text and not
        // to a stale code.
        errno = 0;
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(error, QStringLiteral("cannot create %1: %2").arg(path, errno ? systemErrorText(errno) : f.errorString()));
        QString why;
        if (!writeFully(f, w.regularFileContents(), true, &why))
            return fail(error, QStringLiteral("cannot write %1: %2").arg(path, why));
        return true;
    }
    // The kernel applies the umask to this mode, so nested folders need no chmod afterwards,
    // unlike the private staging folder at the top.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return fail(error, QStringLiteral("cannot create folder %1: %2").arg(path, systemErrorText(errno)));
    for (const auto &[name, child] : w.fileWrappers()) {
        if (!isSafeChildName(name))
            return fail(error, QStringLiteral("refusing to write child named \"%1\"").arg(name));
        if (!writeTree(child, path + u'/' + name, error))
            return false;
    }
    return true;
}

// Puts `staged` at `target`. An existing item there (file or folder) is swapped out atomically and
// removed afterwards; without RENAME_EXCHANGE the old item is moved aside first and put back if the
// new one cannot take its place.
bool swapIn(const QString &staged, const QString &target, QString *error)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    struct stat st;
    // lstat, so that a link at the target counts as an existing item even when it points nowhere.
    if (::lstat(to.constData(), &st) != 0) {
        // RENAME_NOREPLACE keeps an item that appeared at the target after the lstat from being
        // overwritten; the move then fails with an error.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        // These two codes mean that the file system or the kernel does not support the flag, so a
        // plain rename is tried. Other errors are final.
        if (errno != EINVAL && errno != ENOSYS)
            return fail(error, QStringLiteral("cannot move %1 into place: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        return fail(error, QStringLiteral("cannot move %1 into place: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Done before the swap, so the item already has its final mode when it appears at the target.
    // The old mode wins over the one write() set: a 0600 note stays 0600.
    copyMetadata(to, from);
    // A plain rename replaces a file in one step but cannot replace a folder that has entries, so
    // folders go on to the exchange. A link at the target is replaced itself, not followed.
    const bool bothFiles = !S_ISDIR(st.st_mode) && QFileInfo(staged).isFile();
    if (bothFiles && ::rename(from.constData(), to.constData()) == 0)
        return true;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        // `staged` now names the old item.
        if (QFileInfo(staged).isDir() && !QFileInfo(staged).isSymLink())
            QDir(staged).removeRecursively();
        else
            QFile::remove(staged);
        // The new item is in place by now, so a failure to delete the old one does not fail the
        // write.
        return true;
    }
    // A staged name ending in ".aB3xY9.tmp" gives ".aB3xY9-old.tmp", which removeStaleStaging also
    // recognises if the process stops before the old item is deleted.
    const QString aside = staged.chopped(4) + QStringLiteral("-old.tmp");
    const QByteArray asideName = QFile::encodeName(aside);
    if (::rename(to.constData(), asideName.constData()) != 0)
        return fail(error, QStringLiteral("cannot replace %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    if (::rename(from.constData(), to.constData()) != 0) {
        // Saved first, because the rename that puts the old item back can change errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::rename(asideName.constData(), to.constData());
        return fail(error, QStringLiteral("cannot replace %1: %2").arg(target, why));
    }
    if (QFileInfo(aside).isDir() && !QFileInfo(aside).isSymLink())
        QDir(aside).removeRecursively();
    else
        QFile::remove(aside);
    return true;
}

} // namespace

FileWrapper::FileWrapper() : m_d(std::make_shared<Data>()) {}

FileWrapper::FileWrapper(std::shared_ptr<Data> d) : m_d(std::move(d)) {}

// Every setter goes through here; writing through m_d directly would change all copies that share
// it. The clone is one level deep: its children still share their own data until they are changed
// in turn.
FileWrapper::Data &FileWrapper::detach()
{
    if (m_d.use_count() != 1)
        m_d = std::make_shared<Data>(*m_d);
    return const_cast<Data &>(*m_d);
}

FileWrapper FileWrapper::regularFile(const QByteArray &contents, const QString &preferredFilename)
{
    auto d = std::make_shared<Data>();
    d->contents = contents;
    d->preferredFilename = preferredFilename;
    return FileWrapper(std::move(d));
}

// Set only when read() takes a plain file at its first attempt. Folders, their members and
// wrappers built in memory have a null date.
QDateTime FileWrapper::modificationDate() const
{
    return m_d->modified;
}

FileWrapper FileWrapper::directory(Children children, const QString &preferredFilename)
{
    auto d = std::make_shared<Data>();
    d->kind = Kind::Directory;
    // The map key is the authoritative name, so filenames are brought into line with it. The
    // comparison avoids a needless setFilename, which would clone shared data.
    for (auto &[name, child] : children)
        if (child.filename() != name)
            child.setFilename(name);
    d->children = std::move(children);
    d->preferredFilename = preferredFilename;
    return FileWrapper(std::move(d));
}

std::optional<FileWrapper> FileWrapper::read(const QString &path, QString *error, const TextLimits &limits)
{
    // A note is a plain file: one open, one fstat and its reads, and nothing more.
    FileReadError plainError;
    QDateTime modified;
    if (std::optional<QByteArray> bytes =
            readRegularFile(path, std::max(limits.maxRtfBytes, limits.maxAttachmentBytes), &plainError, &modified)) {
        auto d = std::make_shared<Data>();
        d->contents = *bytes;
        d->preferredFilename = d->filename = QFileInfo(path).fileName();
        d->modified = modified;
        return FileWrapper(std::move(d));
    }
    // An oversized file is final. Other failures go on, since the path may be a folder; a file
    // that merely could not be read is tried again by readItem, which supplies the message.
    if (plainError.kind == FileReadError::TooLarge) {
        fail(error, QStringLiteral("file too large: %1").arg(path));
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (!info.exists() || (!info.isFile() && !info.isDir())) {
        fail(error, notAFileMessage(path));
        return std::nullopt;
    }
    // The root is canonical because isInside compares it with the canonical targets of links.
    ReadState st{limits, info.canonicalFilePath(), 0, 0, {}};
    auto w = readItem(path, info, 0, st);
    if (!w) {
        fail(error, st.error);
        return std::nullopt;
    }
    w->setFilename(info.fileName());
    return w;
}

bool FileWrapper::write(const QString &path, QString *error) const
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!QFileInfo(dir).isDir())
        return fail(error, QStringLiteral("no folder for %1").arg(path));
    // Stage beside the target under a hidden ".tmp" name that folder scans ignore, so that the
    // final rename stays within one file system.
    const QString pattern = stagingTemplate(info.absoluteFilePath());
    if (isDirectory()) {
        QTemporaryDir stage(pattern);
        if (!stage.isValid())
            return fail(error, QStringLiteral("cannot write beside %1: %2").arg(path, stage.errorString()));
        // The staging folder already exists, so the children are written one by one and writeTree
        // is not called on this wrapper, as it would try to create the folder again.
        for (const auto &[name, child] : fileWrappers()) {
            if (!isSafeChildName(name))
                return fail(error, QStringLiteral("refusing to write child named \"%1\"").arg(name));
            if (!writeTree(child, stage.path() + u'/' + name, error))
                return false;
        }
        ::chmod(QFile::encodeName(stage.path()).constData(), 0777 & ~processUmask());
        if (!swapIn(stage.path(), info.absoluteFilePath(), error))
            return false;
        // The swap has used up the staging name, so there is nothing left for the destructor to
        // remove. On the earlier returns the destructor clears the staged item.
        stage.setAutoRemove(false);
        return true;
    }
    QTemporaryFile stage(pattern);
    if (!stage.open())
        return fail(error, QStringLiteral("cannot write beside %1: %2").arg(path, stage.errorString()));
    QString why;
    if (!writeFully(stage, m_d->contents, true, &why))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, why));
    ::fchmod(stage.handle(), 0666 & ~processUmask());
    stage.close();
    if (!swapIn(stage.fileName(), info.absoluteFilePath(), error))
        return false;
    stage.setAutoRemove(false);
    return true;
}

// For "/notes/a.rtf" this gives "/notes/.skp-stage.a.rtf.XXXXXX.tmp". It must stay in step with
// the expression and the fixed prefix in removeStaleStaging.
QString FileWrapper::stagingTemplate(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.skp-stage.") + info.fileName() + QStringLiteral(".XXXXXX.tmp");
}

// Removes an item only if its name fits the staging pattern, `isOurs` accepts the target name in
// it, it is older than `age` and the target exists. Returns how many items were removed.
int FileWrapper::removeStaleStaging(const QString &folder, const std::function<bool(const QString &)> &isOurs,
                                    std::chrono::seconds age)
{
    // The pattern write() stages under: QTemporaryDir and QTemporaryFile fill six letters or digits.
    static const QRegularExpression staging(QStringLiteral("^\\.skp-stage\\.(.+)\\.[A-Za-z0-9]{6}(-old)?\\.tmp$"));
    const QDir dir(folder);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // The fixed start first: a folder of thousands of notes is matched against the whole
        // expression only for what may be staging.
        if (!name.startsWith(QLatin1String(".skp-stage.")))
            continue;
        const QRegularExpressionMatch match = staging.match(name);
        // The capture is the target's full name, dots included: ".skp-stage.a.rtf.k3Zq9B.tmp"
        // yields "a.rtf".
        if (!match.hasMatch() || !isOurs(match.captured(1)))
            continue;
        const QString path = dir.filePath(name);
        const QString note = dir.filePath(match.captured(1));
        struct stat st;
        // An item exactly `age` old is kept. This spares the staging of a write still running,
        // provided `age` is longer than a write can take.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || now - st.st_mtim.tv_sec <= age.count())
            continue;
        // Without its target, the staging item may be the only copy left: swapIn's fallback has a
        // moment when the old item is already aside and the new one is not yet in place.
        if (!QFileInfo::exists(note)) {
            qCWarning(lcText).noquote() << "keeping the staging item" << path << "of a write that was cut short:"
                                        << note << "is missing";
            continue;
        }
        const bool gone = S_ISDIR(st.st_mode) ? QDir(path).removeRecursively() : QFile::remove(path);
        if (gone) {
            qCInfo(lcText).noquote() << "removed" << path << "left by a write that was cut short";
            ++removed;
        } else {
            qCWarning(lcText).noquote() << "cannot remove" << path << "left by a write that was cut short";
        }
    }
    return removed;
}

FileWrapper::Kind FileWrapper::kind() const { return m_d->kind; }
QString FileWrapper::preferredFilename() const { return m_d->preferredFilename; }
void FileWrapper::setPreferredFilename(const QString &name) { detach().preferredFilename = name; }
QString FileWrapper::filename() const { return m_d->filename; }
void FileWrapper::setFilename(const QString &name) { detach().filename = name; }
QByteArray FileWrapper::regularFileContents() const { return m_d->kind == Kind::RegularFile ? m_d->contents : QByteArray(); }
// The reference points into the shared data, so it must not be held across a change to this
// wrapper or beyond its life.
const FileWrapper::Children &FileWrapper::fileWrappers() const { return m_d->children; }

// The result shares data with the stored child, but changing it detaches it; the folder keeps its
// own version.
std::optional<FileWrapper> FileWrapper::child(const QString &name) const
{
    auto it = m_d->children.find(name);
    if (it == m_d->children.end())
        return std::nullopt;
    return it->second;
}

// Returns the key the child was stored under, which may differ from its preferred name, or an
// empty string when this is not a folder.
QString FileWrapper::addFileWrapper(FileWrapper child)
{
    if (!isDirectory())
        return {};
    QString name = child.preferredFilename();
    if (name.isEmpty())
        name = child.filename();
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    // Adding a wrapper to itself makes no cycle: `child` holds a second reference, so detach()
    // clones the data first.
    Data &d = detach();
    QString key = name;
    if (d.children.count(key)) {
        QString ext;
        const QString base = splitName(name, &ext);
        // Numbering starts at 2: with "a.png" taken the key is "a-2.png", then "a-3.png".
        for (int n = 2; d.children.count(key); ++n)
            key = base + u'-' + QString::number(n) + ext;
    }
    child.setFilename(key);
    d.children.emplace(key, std::move(child));
    return key;
}

QString FileWrapper::addRegularFile(const QByteArray &contents, const QString &preferredFilename)
{
    return addFileWrapper(regularFile(contents, preferredFilename));
}

bool FileWrapper::removeFileWrapper(const QString &name)
{
    // Checked before detach(), so that a missing name does not cost a clone.
    if (!m_d->children.count(name))
        return false;
    detach().children.erase(name);
    return true;
}

// Compares kinds, bytes and the names inside folders. The two wrappers' own names, preferred names
// and dates play no part.
bool FileWrapper::contentsEqual(const FileWrapper &other) const
{
    if (m_d == other.m_d)
        return true;
    if (kind() != other.kind())
        return false;
    if (isRegularFile())
        return m_d->contents == other.m_d->contents;
    const Children &a = m_d->children;
    const Children &b = other.m_d->children;
    if (a.size() != b.size())
        return false;
    // Walks both maps in step, which relies on their listing equal keys in the same order; the
    // size check above keeps `j` from running past its end.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !i->second.contentsEqual(j->second))
            return false;
    return true;
}

// Adds up file bytes only. Data shared by several children counts once for each place it appears.
qsizetype FileWrapper::totalSize() const
{
    if (isRegularFile())
        return m_d->contents.size();
    qsizetype sum = 0;
    for (const auto &[name, child] : m_d->children)
        sum += child.totalSize();
    return sum;
}

} // namespace platform
