// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tests that point the main bundle at a bundle of their own and put it back afterwards.

#include "platform/data/bundle.h"
#include "platform/graphics/image.h"
#include "platform/base/standardpaths.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace skptest {

/// An Info.plist with the given keys (string values).
inline QByteArray infoPlist(const QList<std::pair<QString, QString>> &keys)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto &[key, value] : keys)
        xml += "\t<key>" + key.toUtf8() + "</key>\n\t<string>" + value.toUtf8() + "</string>\n";
    return xml + "</dict>\n</plist>\n";
}

class MainBundleTest : public testing::Test
{
protected:
    void TearDown() override
    {
        platform::Bundle::setMainBundlePath(QString());
        platform::Image::clearNamedCache();
        platform::StandardPaths::setEmptyForTesting(false, false);
    }

    /// Makes a bundle folder in the test's home with `files` (relative name, contents) and makes it
    /// the main bundle.
    QString useBundle(const QList<std::pair<QString, QByteArray>> &files)
    {
        const QString path = homePath() + QStringLiteral("/bundle-%1").arg(++m_count);
        QDir().mkpath(path);
        for (const auto &[name, contents] : files)
            writeFile(path + u'/' + name, contents);
        platform::Bundle::setMainBundlePath(path);
        return path;
    }

private:
    int m_count = 0;
};

} // namespace skptest
