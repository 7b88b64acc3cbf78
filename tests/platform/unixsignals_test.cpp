// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/unixsignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

// Raises SIGTERM, SIGINT and SIGHUP in turn while the event loop runs, and expects each to end it
// with exit code 0.
TEST(UnixSignals, TerminationSignalsQuitTheEventLoop)
{
    ASSERT_TRUE(platform::quitOnTerminationSignals(qApp));
    EXPECT_TRUE(platform::quitOnTerminationSignals(qApp)); // again: harmless
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        bool timedOut = false;
        QTimer::singleShot(0, qApp, [signal] { std::raise(signal); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
            timedOut = true;
            // A signal that goes unnoticed ends the loop after five seconds with 1, so the test
            // fails instead of hanging.
            qApp->exit(1);
        });
        guard.start(5000);
        EXPECT_EQ(qApp->exec(), 0) << "signal " << signal;
        EXPECT_FALSE(timedOut) << "signal " << signal;
    }
}
