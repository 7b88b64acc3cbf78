// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/uidocument.h"

// Guards the three stored values with one mutex that each accessor holds for its whole body.
// Getters copy the value out before the lock is released, so a caller never shares the member with
// a concurrent setter.
QString UIDocument::localizedName() const
{
    QMutexLocker lock(&m_mutex);
    return m_localizedName;
}

QDateTime UIDocument::fileModificationDate() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileModificationDate;
}

void UIDocument::setFileModificationDate(const QDateTime &date)
{
    QMutexLocker lock(&m_mutex);
    m_fileModificationDate = date;
}

qint64 UIDocument::documentState() const
{
    QMutexLocker lock(&m_mutex);
    return m_documentState;
}

void UIDocument::setLocalizedName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_localizedName = name;
}

void UIDocument::setDocumentState(qint64 state)
{
    QMutexLocker lock(&m_mutex);
    m_documentState = state;
}
