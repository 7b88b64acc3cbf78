// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/unixsignals.h"

#include "platform/base/log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Turns termination signals into app->quit() by way of a pipe, since a signal handler may do very
// little itself. The pipe is made once and kept for later calls, while the notifier is replaced
// when another application object comes. It has to exist before the handlers are installed,
// because they write to it; -1 marks it as not yet made.
int g_pipe[2] = {-1, -1};

// Runs in signal context: only write(2), and errno left as it was.
void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool quitOnTerminationSignals(QCoreApplication *app)
{
    if (!app)
        return false;
    static QPointer<QSocketNotifier> notifier;
    if (notifier) {
        if (notifier->parent() == app)
            return true;
        delete notifier; // set up for an application that is gone or replaced
    }
    if (g_pipe[0] < 0) {
        // Neither end may block: a full pipe must not stall the handler, and the read loop below
        // has to end once the pipe is empty.
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            qCWarning(lcPlatform) << "cannot create the signal pipe:" << std::strerror(errno);
            g_pipe[0] = g_pipe[1] = -1;
            return false;
        }
    }
    // As a child of app the notifier is deleted with it, which also clears the QPointer.
    notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app] {
        char buffer[64];
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        qCInfo(lcPlatform) << "termination signal received; quitting";
        app->quit();
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            qCWarning(lcPlatform) << "cannot handle signal" << signal << ":" << std::strerror(errno);
            ok = false;
        }
    }
    return ok;
}

} // namespace platform
