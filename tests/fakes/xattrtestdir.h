// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A temporary folder on a file system that keeps user extended attributes (some tmpfs do not).
// Tests call XATTR_TEST_DIR_OR_SKIP(dir) and work inside dir.path().

#include "platform/files/extendedattributes.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace skptest {

inline std::unique_ptr<QTemporaryDir> makeXattrTestDir()
{
    const QStringList candidates = {QStringLiteral(SKP_BINARY_DIR "/tests"), QDir::tempPath(), QDir::homePath()};
    for (const QString &base : candidates) {
        auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/skp-xattr-XXXXXX"));
        if (dir->isValid() && platform::xattrsSupported(dir->path()))
            return dir;
    }
    return nullptr;
}

} // namespace skptest

#define XATTR_TEST_DIR_OR_SKIP(dir)                                                                    \
    const std::unique_ptr<QTemporaryDir> dir = skptest::makeXattrTestDir();                             \
    if (!dir)                                                                                           \
        GTEST_SKIP() << "no candidate folder keeps user extended attributes";
