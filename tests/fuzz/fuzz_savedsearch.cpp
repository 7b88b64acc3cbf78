// SPDX-License-Identifier: GPL-3.0-or-later
// Any input as a saved search's raw query: the parser answers a search or an error, never a crash or
// a hang, and a search it answers evaluates against a file and a missing path.

#include "platform/storage/savedsearch.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString query = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<platform::SavedSearch> search = platform::SavedSearch::parse(query, &error);
    if (!search)
        return error.isEmpty() ? (abort(), 0) : 0;
    (void)search->matches(QDir::rootPath());
    (void)search->matches(QStringLiteral("/nonexistent/skp-fuzz-file.txt"));
    return 0;
}
