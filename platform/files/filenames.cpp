// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/filenames.h"

#include <QFile>

namespace platform {

bool isAddressableFileName(const QByteArray &name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

QString escapedFileName(const QByteArray &name)
{
    QString out;
    out.reserve(name.size());
    for (const char c : name) {
        const uchar b = uchar(c);
        if (b == '\\')
            out += QStringLiteral("\\\\");
        else if (b >= 0x20 && b < 0x7f)
            out += QChar(b);
        else
            out += QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace platform
