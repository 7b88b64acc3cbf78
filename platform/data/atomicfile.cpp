// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/atomicfile.h"

#include "platform/base/fileio.h"

#include <QSaveFile>

#include <cerrno>

namespace platform {

// Takes a QSaveFile through open, write and commit, and turns a failure at any of them into false
// and, if the caller passed `error`, a message with path and reason.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // Cleared so that the message cannot pick up an errno left by an earlier call.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, fileErrorText(file, errno));
        return false;
    }
    QString why;
    if (!writeFully(file, data, false, &why)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, fileErrorText(file, errno));
        return false;
    }
    return true;
}

} // namespace platform
