// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/rtfd.h"

#include "platform/base/fileio.h"
#include "platform/text/textlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <map>

namespace platform {

namespace {

// Reads RTF packages from memory or disk, reads single RTF files, and builds and writes packages.
// Both package readers locate the text file and pass its bytes to readRtf with a resolver, which
// turns an attachment name into a wrapper after checking the name and charging its size to a
// budget; the disk reader checks links as well. Writing settles a distinct file name for each
// attachment first, then writes the text using those names. Errors found here are logged and also
// handed to the caller.
std::optional<RichTextDocument> failed(QString *error, const QString &message)
{
    qCWarning(lcText).noquote() << message;
    if (error)
        *error = message;
    return std::nullopt;
}

// `why` is written only on failure and must not be null, unlike the optional `error` of the public
// functions.
std::optional<QByteArray> readCapped(const QString &path, qsizetype cap, QString *why)
{
    FileReadError error;
    std::optional<QByteArray> bytes = readRegularFile(path, cap, &error);
    if (!bytes)
        *why = error.kind == FileReadError::TooLarge ? QStringLiteral("larger than %1 bytes").arg(cap) : error.message;
    return bytes;
}

// A package's own file: a link to it must end inside the package, as its target would otherwise be
// shown, and saved back into the notes folder, as if it were the note's.
bool leadsOutOf(const QFileInfo &child, const QString &canonicalRoot)
{
    if (!child.isSymLink())
        return false;
    // The canonical path of a dangling link is empty, and such a link is treated as leading out.
    const QString target = child.canonicalFilePath();
    // The added slash matters: without it "/n/a.rtfd-old/x" would pass as lying inside
    // "/n/a.rtfd".
    return target.isEmpty() || !target.startsWith(canonicalRoot + u'/');
}

/// Counts attachment bytes against the package cap; shared by both readers.
struct Budget {
    const TextLimits &limits;
    qsizetype used = 0;

    // Only an accepted attachment is charged, so a refused one leaves room for smaller ones. With
    // a package cap of 100 and 80 used, 30 is refused but 20 still fits.
    bool take(const QString &name, qsizetype bytes)
    {
        if (bytes > limits.maxAttachmentBytes || used + bytes > limits.maxPackageBytes) {
            qCWarning(lcText).noquote() << "dropping attachment" << name << "of" << bytes << "bytes: past the size limit";
            return false;
        }
        used += bytes;
        return true;
    }
};

std::optional<RichTextDocument> finish(std::optional<RichTextDocument> doc)
{
    if (doc)
        doc->attributes.documentType = DocumentType::RTFD;
    return doc;
}

QString splitExtension(const QString &name, QString *ext)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension keeps its dot: "a.tar.gz" splits into "a.tar" and ".gz". A dot in first place
    // starts no extension.
    if (dot <= 0) {
        ext->clear();
        return name;
    }
    *ext = name.mid(dot);
    return name.left(dot);
}

} // namespace

// A name that passes is a single path component, so joining it to the package path cannot climb
// out by itself. Where links lead is a separate question, answered by leadsOutOf.
bool isPlainChildName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

QString safeAttachmentFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue;
        out.append(c == u'/' || c == u':' || c == u'\\' ? QChar(u'_') : c);
    }
    // Trimming comes after the control characters are gone and before the dot test, as either step
    // can bring a space or a dot to the front.
    out = out.trimmed();
    if (out.startsWith(u'.'))
        out[0] = u'_';
    if (out.isEmpty())
        return QStringLiteral("Attachment");
    // The limit is in UTF-8 bytes, as file systems commonly count it. A base of 300 letters a with
    // ".png" is cut to 251 letters so that the extension survives.
    if (out.toUtf8().size() > 255) {
        QString ext;
        QString base = splitExtension(out, &ext);
        if (ext.toUtf8().size() > 32)
            ext.clear();
        while (!base.isEmpty() && (base + ext).toUtf8().size() > 255)
            base.chop(base.size() > 1 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
        out = base.isEmpty() ? QStringLiteral("Attachment") + ext : base + ext;
    }
    return out;
}

std::optional<RichTextDocument> readRtfd(const FileWrapper &package, QString *error, const TextLimits &limits)
{
    if (!package.isDirectory())
        return failed(error, QStringLiteral("an RTFD package must be a folder"));
    std::optional<FileWrapper> txt = package.child(QLatin1String(RtfdTextFileName));
    if (!txt) {
        // Only when the exact name is absent is case ignored; of several such spellings the last
        // in key order is used.
        for (const auto &[name, child] : package.fileWrappers())
            if (name.compare(QLatin1String(RtfdTextFileName), Qt::CaseInsensitive) == 0)
                txt = child;
    }
    if (!txt || !txt->isRegularFile())
        return failed(error, QStringLiteral("the package holds no %1").arg(QLatin1String(RtfdTextFileName)));

    // The resolver holds this by reference, so one total runs across the attachments of a single
    // read. The text file itself is not charged.
    Budget budget{limits};
    RtfReadOptions options;
    options.limits = limits;
    options.attachmentResolver = [&](const QString &name) -> std::optional<FileWrapper> {
        if (!isPlainChildName(name)) {
            qCWarning(lcText).noquote() << "refusing attachment name leading out of the package:" << name;
            return std::nullopt;
        }
        std::optional<FileWrapper> child = package.child(name);
        if (!child) {
            qCWarning(lcText).noquote() << "attachment" << name << "is missing from the package";
            return std::nullopt;
        }
        if (!budget.take(name, child->totalSize()))
            return std::nullopt;
        if (child->preferredFilename().isEmpty())
            child->setPreferredFilename(name);
        return child;
    };
    return finish(readRtf(txt->regularFileContents(), options, error));
}

std::optional<RichTextDocument> readRtfd(const QString &path, QString *error, const TextLimits &limits)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return failed(error, QStringLiteral("an RTFD package must be a folder: %1").arg(path));
    // Link targets are compared in canonical form, so the root must be canonical too, or a package
    // opened through a link would seem to lie elsewhere.
    const QString root = info.canonicalFilePath();
    // Packages from case-insensitive file systems may spell the name otherwise.
    QString textName = QLatin1String(RtfdTextFileName);
    // exists() follows links and is false for a dangling one. Testing isSymLink() as well keeps
    // such a link as the chosen text file, so it is reported instead of another spelling being
    // used.
    if (!QFileInfo(path + u'/' + textName).exists() && !QFileInfo(path + u'/' + textName).isSymLink()) {
        // QDir name filters ignore case unless told otherwise, so this finds "Txt.RTF" as well.
        const QStringList names = QDir(path).entryList({QStringLiteral("txt.rtf")}, QDir::Files | QDir::System | QDir::Hidden);
        if (!names.isEmpty())
            textName = names.first();
    }
    QString why;
    std::optional<QByteArray> rtf;
    if (leadsOutOf(QFileInfo(path + u'/' + textName), root))
        why = QStringLiteral("it is a link leading out of the package");
    else
        rtf = readCapped(path + u'/' + textName, limits.maxRtfBytes, &why);
    if (!rtf)
        return failed(error, QStringLiteral("cannot read %1 in %2: %3").arg(QLatin1String(RtfdTextFileName), path, why));

    Budget budget{limits};
    RtfReadOptions options;
    options.limits = limits;
    options.attachmentResolver = [&](const QString &name) -> std::optional<FileWrapper> {
        if (!isPlainChildName(name)) {
            qCWarning(lcText).noquote() << "refusing attachment name leading out of the package:" << name;
            return std::nullopt;
        }
        const QString childPath = path + u'/' + name;
        const QFileInfo child(childPath);
        if (!child.exists()) {
            qCWarning(lcText).noquote() << "attachment" << name << "is missing from" << path;
            return std::nullopt;
        }
        if (leadsOutOf(child, root)) {
            qCWarning(lcText).noquote() << "refusing attachment link leading out of the package:" << name;
            return std::nullopt;
        }
        if (child.isDir()) {
            TextLimits inner = limits;
            // Limits the folder while it is being read, not afterwards. With an attachment cap of
            // 50, a package cap of 100 and 70 used, at most 30 bytes may be read.
            inner.maxPackageBytes = std::min(limits.maxAttachmentBytes, limits.maxPackageBytes - budget.used);
            QString readError;
            std::optional<FileWrapper> w = FileWrapper::read(childPath, &readError, inner);
            if (!w || !budget.take(name, w->totalSize()))
                return std::nullopt;
            w->setPreferredFilename(name);
            return w;
        }
        if (!child.isFile())
            return std::nullopt;
        // The size on disk is charged before reading, so a file past the limits is never loaded.
        // The charge stays if the read then fails.
        if (!budget.take(name, child.size()))
            return std::nullopt;
        QString readWhy;
        std::optional<QByteArray> bytes = readCapped(childPath, limits.maxAttachmentBytes, &readWhy);
        if (!bytes) {
            qCWarning(lcText).noquote() << "cannot read attachment" << name << ":" << readWhy;
            return std::nullopt;
        }
        FileWrapper w = FileWrapper::regularFile(*bytes, name);
        w.setFilename(name);
        return w;
    };
    return finish(readRtf(*rtf, options, error));
}

std::optional<RichTextDocument> readRichTextFile(const QString &path, QString *error, const TextLimits &limits)
{
    const QFileInfo info(path);
    if (info.isDir())
        return readRtfd(path, error, limits);
    if (!info.isFile())
        return failed(error, notAFileMessage(path));
    QString why;
    std::optional<QByteArray> bytes = readCapped(path, limits.maxRtfBytes, &why);
    if (!bytes)
        return failed(error, QStringLiteral("cannot read %1: %2").arg(path, why));
    // A single file has no package to take attachments from, so the resolver is left empty.
    std::optional<RichTextDocument> doc = readRtf(*bytes, {.attachmentResolver = {}, .limits = limits}, error);
    if (doc)
        doc->attributes.documentType = DocumentType::RTF;
    return doc;
}

FileWrapper rtfdFileWrapper(const AttributedString &text, const DocumentAttributes &attributes)
{
    FileWrapper package = FileWrapper::directory();
    // Names are unique ignoring case: the other platforms' file systems usually ignore it.
    QSet<QString> taken{QString::fromLatin1(RtfdTextFileName).toCaseFolded()};
    // The next number to try for each wanted name, so that many pictures of one name take linear time.
    QHash<QString, int> nextNumber;
    // Keyed by address: an attachment that occurs at several places in the text is stored once,
    // under one name.
    std::map<const TextAttachment *, QString> names;
    for (const auto &[index, attachment] : text.attachments()) {
        if (names.count(attachment.get()))
            continue;
        const FileWrapper &w = attachment->fileWrapper();
        QString wanted = w.preferredFilename().isEmpty() ? w.filename() : w.preferredFilename();
        wanted = safeAttachmentFileName(wanted);
        QString name = wanted;
        if (taken.contains(name.toCaseFolded())) {
            QString ext;
            const QString base = splitExtension(wanted, &ext);
            int &n = nextNumber[wanted.toCaseFolded()];
            // Three attachments named "a.png" become "a.png", "a-2.png" and "a-3.png". As n refers
            // into the table, it is left at 4 for the next one, and numbers already taken by other
            // attachments are skipped.
            for (n = std::max(n, 2); taken.contains(name.toCaseFolded()); ++n)
                name = base + u'-' + QString::number(n) + ext;
        }
        taken.insert(name.toCaseFolded());
        names.emplace(attachment.get(), name);
        FileWrapper child = w;
        // addFileWrapper stores the child under its preferred name, so this must be the name the
        // text will use. The change is made to a copy and does not show in the caller's
        // attachment.
        child.setPreferredFilename(name);
        child.setFilename(name);
        package.addFileWrapper(child);
    }
    RtfWriteOptions options;
    options.attachmentFileName = [&](const TextAttachment &a, qsizetype) {
        auto it = names.find(&a);
        return it == names.end() ? QString() : it->second;
    };
    DocumentAttributes attrs = attributes;
    attrs.documentType = DocumentType::RTFD;
    package.addRegularFile(writeRtf(text, attrs, options), QLatin1String(RtfdTextFileName));
    return package;
}

bool writeRtfd(const QString &path, const AttributedString &text, const DocumentAttributes &attributes, QString *error)
{
    return rtfdFileWrapper(text, attributes).write(path, error);
}

} // namespace platform
