// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Termination signals as a clean quit of the event loop.

class QCoreApplication;

namespace platform {

/// Makes SIGTERM, SIGINT and SIGHUP call app->quit() from the event loop. The signal handler only
/// writes a byte to a pipe (async-signal-safe); a QSocketNotifier on the other end quits. Returns
/// false when the pipe or the handlers cannot be set up. Calling it again is harmless.
bool quitOnTerminationSignals(QCoreApplication *app);

} // namespace platform
