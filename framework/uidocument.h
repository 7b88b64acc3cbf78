// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

/// A document base with a display name, a modification date and a state, all read and written
/// under a lock. The name and state stay empty and 0 unless a subclass sets them.
class UIDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString localizedName READ localizedName)
    Q_PROPERTY(QDateTime fileModificationDate READ fileModificationDate WRITE setFileModificationDate)
    Q_PROPERTY(qint64 documentState READ documentState)

public:
    using QObject::QObject;

    [[nodiscard]] QString localizedName() const;
    /// A plain stored copy.
    [[nodiscard]] QDateTime fileModificationDate() const;
    void setFileModificationDate(const QDateTime &date);
    [[nodiscard]] qint64 documentState() const;

protected:
    void setLocalizedName(const QString &name);
    void setDocumentState(qint64 state);

private:
    mutable QMutex m_mutex;
    QString m_localizedName;
    QDateTime m_fileModificationDate;
    qint64 m_documentState = 0;
};
