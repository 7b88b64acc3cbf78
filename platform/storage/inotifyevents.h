// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads every event queued on a non-blocking inotify descriptor, in order.

#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

/// Calls `handle(const inotify_event &)` for each queued event until the queue is empty.
template<typename Handler>
void readInotifyEvents(int fd, Handler &&handle)
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            handle(*event);
        }
    }
}

} // namespace platform
