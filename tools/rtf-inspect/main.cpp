// SPDX-License-Identifier: GPL-3.0-or-later
// rtf-inspect PATH [--write OUT]
//
// Reads an RTF file or RTFD package and prints what the reader made of it as one JSON object; with
// --write, writes it back to OUT instead (an RTFD package when OUT ends in ".rtfd", else RTF).

#include "platform/text/rtfd.h"
#include "platform/text/rtfwriter.h"
#include "tools/rtf-inspect/inspectjson.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

namespace {

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "rtf-inspect: %s\n", qPrintable(message));
    return code;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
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
    QString error;
    const std::optional<platform::RichTextDocument> document = platform::readRichTextFile(path, &error);
    if (!document)
        return fail(1, QStringLiteral("cannot read %1: %2").arg(path, error));

    if (!writing) {
        const QByteArray json = QJsonDocument(rtfinspect::documentJson(*document)).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    const QString out = args.at(2);
    platform::DocumentAttributes attributes = document->attributes;
    bool written = false;
    if (out.endsWith(QLatin1String(".rtfd"), Qt::CaseInsensitive)) {
        attributes.documentType = platform::DocumentType::RTFD;
        written = platform::writeRtfd(out, document->text, attributes, &error);
    } else {
        attributes.documentType = platform::DocumentType::RTF;
        written = writeFileAtomically(out, platform::writeRtf(document->text, attributes), &error);
    }
    if (!written)
        return fail(3, QStringLiteral("cannot write %1: %2").arg(out, error));
    return 0;
}
