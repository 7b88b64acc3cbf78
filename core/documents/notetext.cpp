// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/documents/notetext.h"

#include "platform/text/filewrapper.h"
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

} // namespace

Result read(const QString &path)
{
    Result result;
    const QFileInfo info(path);
    if (info.isDir()) {
        result.document = platform::readRtfd(path, &result.error);
        result.damaged = !result.document;
        return result;
    }
    if (!info.isFile()) {
        result.error = QStringLiteral("no file at %1").arg(path);
        return result;
    }
    const std::optional<platform::FileWrapper> file = platform::FileWrapper::read(path, &result.error);
    if (!file)
        return result;
    const QByteArray data = file->regularFileContents();
    result.document = platform::readRtf(data, {}, &result.error);
    if (result.document)
        return result;
    result.damaged = true;
    // A file cut short by a crash or an interrupted sync: close its groups and read what is there.
    const qsizetype open = openGroups(data);
    if (open > 0 && open <= platform::TextLimits().maxGroupDepth) {
        QString retryError;
        // A lone backslash at the end would escape the first added brace.
        qsizetype backslashes = 0;
        while (backslashes < data.size() && data.at(data.size() - 1 - backslashes) == '\\')
            ++backslashes;
        const bool danglingEscape = backslashes % 2 == 1;
        const QByteArray closed = data + (danglingEscape ? QByteArray(" ") : QByteArray()) + QByteArray(open, '}');
        result.document = platform::readRtf(closed, {}, &retryError);
    }
    return result;
}

} // namespace KTNoteText
