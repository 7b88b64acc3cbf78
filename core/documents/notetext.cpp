// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/documents/notetext.h"

#include "platform/base/fileio.h"
#include "platform/text/filewrapper.h"
#include "platform/text/rtfattributesreader.h"
#include "platform/text/rtfd.h"

#include <QFileInfo>

namespace KTNoteText {

namespace {

// How many groups `data` leaves open, or -1 when it closes more than it opens.
qsizetype openGroups(const QByteArray &data)
{
    qsizetype depth = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c == '\\') {
            ++i; // an escaped brace or backslash is text
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0)
                return -1;
        }
    }
    return depth;
}

// RTF cut short by a crash or an interrupted sync, read with its open groups closed; nothing when
// it is damaged in another way.
std::optional<platform::RichTextDocument> readClosed(const QByteArray &data, const platform::RtfReadOptions &options)
{
    const qsizetype open = openGroups(data);
    if (open <= 0 || open > platform::TextLimits().maxGroupDepth)
        return std::nullopt;
    // A lone backslash at the end would escape the first added brace.
    qsizetype backslashes = 0;
    while (backslashes < data.size() && data.at(data.size() - 1 - backslashes) == '\\')
        ++backslashes;
    const bool danglingEscape = backslashes % 2 == 1;
    const QByteArray closed = data + (danglingEscape ? QByteArray(" ") : QByteArray()) + QByteArray(open, '}');
    QString error;
    return platform::readRtf(closed, options, &error);
}

Result readFile(const QByteArray &data, Reading reading)
{
    Result result;
    if (reading == Reading::Attributes) {
        if (std::optional<platform::DocumentAttributes> attributes = platform::readRtfAttributes(data, {}, &result.error)) {
            result.document = platform::RichTextDocument{{}, std::move(*attributes)};
            result.rtf = data;
            return result;
        }
    } else if ((result.document = platform::readRtf(data, {}, &result.error))) {
        result.rtf = data;
        return result;
    }
    result.damaged = true;
    result.document = readClosed(data, {});
    return result;
}

} // namespace

Result read(const QString &path, const std::optional<QByteArray> &contents, Reading reading)
{
    Result result;
    if (contents)
        return readFile(*contents, reading);
    const QFileInfo info(path);
    if (info.isDir()) {
        result.document = platform::readRtfd(path, &result.error);
        if (result.document)
            return result;
        result.damaged = true;
        // The package's text cut short: read it closed, with the package's own attachments.
        const std::optional<platform::FileWrapper> package = platform::FileWrapper::read(path);
        const std::optional<platform::FileWrapper> text =
            package ? package->child(QString::fromLatin1(platform::RtfdTextFileName)) : std::nullopt;
        if (text && text->isRegularFile()) {
            platform::RtfReadOptions options;
            options.attachmentResolver = [&package](const QString &name) -> std::optional<platform::FileWrapper> {
                return platform::isPlainChildName(name) ? package->child(name) : std::nullopt;
            };
            result.document = readClosed(text->regularFileContents(), options);
        }
        return result;
    }
    if (!info.isFile()) {
        result.error = platform::notAFileMessage(path);
        return result;
    }
    const std::optional<platform::FileWrapper> file = platform::FileWrapper::read(path, &result.error);
    if (!file)
        return result;
    return readFile(file->regularFileContents(), reading);
}

} // namespace KTNoteText
