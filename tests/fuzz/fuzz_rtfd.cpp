// SPDX-License-Identifier: GPL-3.0-or-later
// The input is a tiny archive of package entries: repeated [flags][name length][name][data length,
// 2 bytes little-endian][data]. The first entry is TXT.rtf whatever its name; flag 1 makes an entry
// a symbolic link to its data. The package is read from a wrapper and from disk; no attachment may
// come from outside the package, and a package read writes out and reads back to the same text.

#include "platform/text/rtfd.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray outsideSecret = "SECRET-OUTSIDE-THE-PACKAGE";

struct Sandbox {
    QTemporaryDir root;
    QString package() const { return root.path() + QStringLiteral("/p.rtfd"); }
    Sandbox()
    {
        QFile f(root.path() + QStringLiteral("/outside.bin"));
        if (f.open(QIODevice::WriteOnly))
            f.write(outsideSecret);
    }
};

Sandbox &sandbox()
{
    static Sandbox s;
    return s;
}

bool leaked(const platform::RichTextDocument &doc)
{
    for (const auto &[index, attachment] : doc.text.attachments()) {
        const platform::FileWrapper &w = attachment->fileWrapper();
        if (w.isRegularFile() && w.regularFileContents().contains(outsideSecret))
            return true;
        for (const auto &[name, child] : w.fileWrappers())
            if (child.regularFileContents().contains(outsideSecret))
                return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("skiffpane.platform.text.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform;
    const QString dir = sandbox().package();
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);

    FileWrapper package = FileWrapper::directory();
    size_t at = 0;
    for (int entry = 0; at + 2 <= size && entry < 16; ++entry) {
        const uint8_t flags = data[at++];
        const size_t declared = data[at++];
        const size_t nameLength = std::min<size_t>(declared, size - at);
        QString name = QString::fromUtf8(reinterpret_cast<const char *>(data + at), qsizetype(nameLength));
        at += nameLength;
        size_t dataLength = 0;
        if (at + 2 <= size) {
            dataLength = size_t(data[at]) | size_t(data[at + 1]) << 8;
            at += 2;
        }
        dataLength = std::min(dataLength, size - at);
        const QByteArray bytes(reinterpret_cast<const char *>(data + at), qsizetype(dataLength));
        at += dataLength;
        if (entry == 0)
            name = QString::fromLatin1(RtfdTextFileName);
        // Setting up must not write outside the sandbox; the reader gets every name the text uses.
        if (!isPlainChildName(name))
            continue;
        const QString path = dir + u'/' + name;
        if (flags & 1) {
            QFile::link(QString::fromUtf8(bytes), path);
        } else {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                f.write(bytes);
            package.addFileWrapper(FileWrapper::regularFile(bytes, name));
        }
    }

    TextLimits limits;
    limits.maxTextLength = 1 << 20;
    limits.maxAttachmentBytes = 1 << 16;
    auto fromWrapper = readRtfd(package, nullptr, limits);
    auto fromDisk = readRtfd(dir, nullptr, limits);
    if ((fromWrapper && leaked(*fromWrapper)) || (fromDisk && leaked(*fromDisk)))
        std::abort();
    if (fromDisk) {
        const FileWrapper written = rtfdFileWrapper(fromDisk->text, fromDisk->attributes);
        auto again = readRtfd(written);
        if (!again || again->text.string() != fromDisk->text.string()
            || again->text.attachments().size() != fromDisk->text.attachments().size())
            std::abort();
    }
    return 0;
}
