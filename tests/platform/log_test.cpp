// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/log.h"

#include "tests/fakes/logcapture.h"

#include <gtest/gtest.h>

namespace {
// Categories of the layers above, declared as those layers declare theirs.
Q_LOGGING_CATEGORY(lcUpper, "skiffpane.upper")
Q_LOGGING_CATEGORY(lcOther, "skiffpane.other")
} // namespace

TEST(Log, MarkedLines)
{
    // Set up ahead of the logging calls, since all four of their lines are expected in it, in call
    // order.
    skptest::LogCapture log;
    platform::logError(lcPlatform);
    platform::logError(lcUpper, QStringLiteral("no interface file"));
    // Passes the category object, where the calls around it pass the category function itself.
    platform::logWritingError(lcOther());
    platform::logErrorDescription(lcUpper, QStringLiteral("The file could not be found."));
    // The comparison is exact: without a text the mark has no trailing space, and the writing mark
    // opens with two asterisks but closes with three.
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("*** Error ***"), QStringLiteral("*** Error *** no interface file"),
                                           QStringLiteral("** Writing error ***"),
                                           QStringLiteral("error The file could not be found.")}));
}

TEST(Log, CategoriesAndLineFormat)
{
    EXPECT_STREQ(lcPlatform().categoryName(), "skiffpane.platform");
    const QMessageLogContext context("file.cpp", 1, "f", "skiffpane.themes");
    const QString line = platform::formatLogLine(QtWarningMsg, context, QStringLiteral("hello"));
    EXPECT_TRUE(line.endsWith(QStringLiteral(" warning skiffpane.themes: hello"))) << line.toStdString();
    // Date, T and time take 10 + 1 + 12 = 23 characters, so the first space sits at index 23.
    EXPECT_EQ(line.indexOf(u' '), 23); // "yyyy-MM-ddTHH:mm:ss.zzz"
}
