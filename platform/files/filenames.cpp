// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/filenames.h"

#include <QFile>
#include <QFileInfo>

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

QString writeTargetOf(const QString &path)
{
    // A trailing slash would make the look at the item follow the link it should see.
    QString item = path;
    while (item.size() > 1 && item.endsWith(u'/'))
        item.chop(1);
    // The kernel's own bound on links followed in one lookup.
    constexpr int kMaxLinks = 40;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const QFileInfo info(item);
        if (!info.isSymLink())
            return hop == 0 ? path : item;
        item = info.symLinkTarget();
        if (item.isEmpty())
            return path;
    }
    return path;
}

} // namespace platform
