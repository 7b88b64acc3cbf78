// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace skptest {

// Gives tests their folders and simple whole-file access. The folder functions read the
// environment on every call, so they follow the variables that are set anew for each test.
QString homePath()
{
    return qEnvironmentVariable("HOME");
}

QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

QString dataHome()
{
    return qEnvironmentVariable("XDG_DATA_HOME");
}

QString fixturePath(const QString &relative)
{
    return QStringLiteral(SKP_FIXTURES_DIR "/") + relative;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this function; the calling test is marked as failed but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that can't be opened and an empty file give the same empty result.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace skptest
