// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File coordination inside the process: reads, writes, moves and deletes of items go through one
// coordinator so that no two of them overlap, whichever thread asks. Linux has no coordination
// between processes to join, so an accessor runs at once (after any other running accessor), with
// the URL it was given; every write it makes must still be atomic on its own.

#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

class FileCoordinator
{
public:
    enum class ReadingOption { None, WithoutChanges };
    enum class WritingOption { None, ForDeleting, ForMoving, ForMerging, ForReplacing };

    using Accessor = std::function<void(const QUrl &url)>;
    using MoveAccessor = std::function<void(const QUrl &from, const QUrl &to)>;

    /// Runs `accessor` for reading `url`; false (with the reason in `error`) when it could not run.
    bool coordinateReading(const QUrl &url, ReadingOption option, const Accessor &accessor, QString *error = nullptr);
    /// Runs `accessor` for writing `url`.
    bool coordinateWriting(const QUrl &url, WritingOption option, const Accessor &accessor, QString *error = nullptr);
    /// Runs `accessor` for moving `from` to `to`.
    bool coordinateMoving(const QUrl &from, const QUrl &to, const MoveAccessor &accessor, QString *error = nullptr);

    /// The number of accessors running now (nested ones included).
    [[nodiscard]] static int activeAccessorCount();
};

} // namespace platform
