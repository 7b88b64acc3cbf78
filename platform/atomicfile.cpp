// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomicfile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

// The system's reason when there is one, else Qt's.
QString failureText(const QFileDevice &file, int errnoValue)
{
    return errnoValue != 0 ? systemErrorText(errnoValue) : file.errorString();
}

} // namespace

QString systemErrorText(int errnoValue)
{
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}

bool writeFully(QFileDevice &file, const QByteArray &data, bool sync, QString *why)
{
    // Cleared so that a value left by an earlier call is not reported as the reason.
    errno = 0;
    // The order matters: flush hands Qt's buffer to the system before fsync forces it to disk, and
    // the first failing step skips the rest.
    const bool written = file.write(data) == data.size() && file.flush() && (!sync || ::fsync(file.handle()) == 0);
    if (!written && why)
        *why = failureText(file, errno);
    return written;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, failureText(file, errno));
        return false;
    }
    QString why;
    if (!writeFully(file, data, false, &why)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        // Discards the temporary file, so the one at the path stays as it was.
        file.cancelWriting();
        return false;
    }
    errno = 0;
    // Only commit renames the temporary file over the target; until then readers see the old
    // content.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, failureText(file, errno));
        return false;
    }
    return true;
}

} // namespace platform
