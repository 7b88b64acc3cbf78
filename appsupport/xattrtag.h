// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

/// One Finder tag: its name and its colour number (0 no colour, 1 to 7).
/// Tags are equal when their names are; the colour takes no part.
class XattrTag
{
public:
    XattrTag() = default;
    XattrTag(QString name, qint64 colorIndex) : m_name(std::move(name)), m_colorIndex(colorIndex) {}

    [[nodiscard]] const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    [[nodiscard]] qint64 colorIndex() const { return m_colorIndex; }
    void setColorIndex(qint64 colorIndex) { m_colorIndex = colorIndex; }

    /// "name (index)", for the log.
    [[nodiscard]] QString description() const;
    /// The stored form inside the tags attribute: the name, a line feed, the colour number.
    [[nodiscard]] QString plistRepresentation() const;

    friend bool operator==(const XattrTag &a, const XattrTag &b) { return a.m_name == b.m_name; }

private:
    QString m_name;
    qint64 m_colorIndex = 0;
};
