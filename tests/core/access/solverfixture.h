// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Folder grants over a test's own user defaults, with three folders to grant.

#include "core/access/ktaliassolver.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace skptest {

// Gives tests real folders in a temporary directory and a KTAliasSolver whose grants go to a
// defaults file in that same directory.
inline QString makeDir(const QTemporaryDir &root, const QString &relative)
{
    const QString path = root.filePath(relative);
    QDir().mkpath(path);
    // canonicalFilePath() is empty for a path that does not exist, so the folder has to be created
    // first.
    return QFileInfo(path).canonicalFilePath();
}

class GrantsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_defaults = std::make_unique<platform::UserDefaults>(m_root.filePath(QStringLiteral("defaults.plist")));
        m_a = makeDir(m_root, QStringLiteral("A"));
        m_b = makeDir(m_root, QStringLiteral("B"));
        m_c = makeDir(m_root, QStringLiteral("C"));
    }
    // The solver gets a plain pointer to m_defaults and must be gone before the fixture is.
    std::unique_ptr<KTAliasSolver> makeGrants() { return std::make_unique<KTAliasSolver>(m_defaults.get()); }
    QList<QByteArray> storedGrants() const
    {
        const std::optional<QVariant> plist =
            platform::readPropertyList(m_defaults->dataForKey(QStringLiteral("KTAliasSolverWindowControllerBookmarks")));
        QList<QByteArray> result;
        // Missing or unreadable data counts as an empty list, so a test sees zero grants instead
        // of a crash.
        for (const QVariant &item : plist.value_or(QVariantList()).toList())
            result.append(item.toByteArray());
        return result;
    }

    // Declared first and therefore destroyed last: the folder outlives the defaults whose file
    // lies in it.
    QTemporaryDir m_root;
    std::unique_ptr<platform::UserDefaults> m_defaults;
    QString m_a, m_b, m_c;
};

} // namespace skptest
