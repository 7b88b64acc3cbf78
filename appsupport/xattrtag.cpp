// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/xattrtag.h"

QString XattrTag::description() const
{
    // One arg() call fills both places, so a name containing "%2" stays intact.
    return QStringLiteral("%1 (%2)").arg(m_name, QString::number(m_colorIndex));
}

QString XattrTag::plistRepresentation() const
{
    // The number is written even when it is 0.
    return m_name + QLatin1Char('\n') + QString::number(m_colorIndex);
}
