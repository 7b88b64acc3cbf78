// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log.h"

#include "tests/platform/logcapture.h"

#include <gtest/gtest.h>

TEST(Log, MarkedLines)
{
    skptest::LogCapture log;
    platform::logError(lcCore);
    platform::logError(lcCore, QStringLiteral("no interface file"));
    platform::logWritingError(lcEditor());
    platform::logErrorDescription(lcFramework, QStringLiteral("The file could not be found."));
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("*** Error ***"), QStringLiteral("*** Error *** no interface file"),
                                           QStringLiteral("** Writing error ***"),
                                           QStringLiteral("error The file could not be found.")}));
}

TEST(Log, CategoriesAndLineFormat)
{
    EXPECT_STREQ(lcPlatform().categoryName(), "skiffpane.platform");
    EXPECT_STREQ(lcEdgeWindows().categoryName(), "skiffpane.edgewindows");
    EXPECT_STREQ(lcFolderPopup().categoryName(), "skiffpane.folderpopup");
    EXPECT_STREQ(lcLauncher().categoryName(), "skiffpane.launcher");
    const QMessageLogContext context("file.cpp", 1, "f", "skiffpane.themes");
    const QString line = platform::formatLogLine(QtWarningMsg, context, QStringLiteral("hello"));
    EXPECT_TRUE(line.endsWith(QStringLiteral(" warning skiffpane.themes: hello"))) << line.toStdString();
    EXPECT_EQ(line.indexOf(u' '), 23); // "yyyy-MM-ddTHH:mm:ss.zzz"
}
