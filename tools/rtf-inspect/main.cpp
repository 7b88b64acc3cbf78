// SPDX-License-Identifier: GPL-3.0-or-later
// rtf-inspect PATH [--write OUT]
//
// Reads an RTF file or RTFD package and prints what the reader made of it as one JSON object; with
// --write, writes it back to OUT instead (an RTFD package when OUT ends in ".rtfd", else RTF).

#include "platform/data/atomicfile.h"
#include "platform/files/filenames.h"
#include "platform/text/rtfd.h"
#include "platform/text/rtfwriter.h"
#include "tools/rtf-inspect/inspectjson.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "rtf-inspect: %s\n", qPrintable(message));
    return code;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool writing = args.size() == 3 && args.at(1) == u"--write";
    if (!(args.size() == 1 || writing) || args.at(0).startsWith(u'-'))
        return fail(2, QStringLiteral("usage: rtf-inspect PATH [--write OUT]"));

    const QString path = args.at(0);
    // A name that is not valid text decodes to another name: say so rather than "no file".
    for (int i = 1; i < argc && i <= 3; i += 2)
        if (!platform::isAddressableFileName(QByteArray(argv[i])))
            return fail(1, QStringLiteral("cannot use the file name \"%1\": it is not valid text")
                               .arg(platform::escapedFileName(QByteArray(argv[i]))));
    QString error;
    const std::optional<platform::RichTextDocument> document = platform::readRichTextFile(path, &error);
    if (!document)
        return fail(1, QStringLiteral("cannot read %1: %2").arg(path, error));

    if (!writing) {
        // Streamed run by run: a whole JSON tree of a note with millions of runs takes gigabytes.
        const bool written = rtfinspect::writeDocumentJson(*document, [](const QByteArray &part) {
            return std::fwrite(part.constData(), 1, size_t(part.size()), stdout) == size_t(part.size());
        });
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }

    const QString out = args.at(2);
    platform::DocumentAttributes attributes = document->attributes;
    bool written = false;
    if (out.endsWith(QLatin1String(".rtfd"), Qt::CaseInsensitive)) {
        attributes.documentType = platform::DocumentType::RTFD;
        written = platform::writeRtfd(out, document->text, attributes, &error);
    } else {
        attributes.documentType = platform::DocumentType::RTF;
        written = platform::writeFileAtomically(out, platform::writeRtf(document->text, attributes), &error);
    }
    if (!written)
        return fail(3, QStringLiteral("cannot write %1: %2").arg(out, error));
    return 0;
}
