// SPDX-License-Identifier: GPL-3.0-or-later
// Any input as a saved search's raw query: the parser answers a search or an error, never a crash or
// a hang, and a search it answers evaluates (times resolved) against a text file, a folder and a
// missing path. The input's halves also go through the wildcard matcher as pattern and value, in
// every folding and in word mode.

#include "platform/storage/savedsearch.h"
#include "platform/storage/wildcardpattern.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

QString textFile()
{
    static const QString path = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/skp-fuzz-savedsearch.txt");
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write("Quarterly Report: buy milk, résumé 42");
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString query = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<platform::SavedSearch> search = platform::SavedSearch::parse(query, &error);
    if (!search) {
        if (error.isEmpty())
            abort();
    } else {
        const std::vector<double> times = search->resolveTimes(QDateTime::currentDateTime());
        for (const QString &path : {textFile(), QDir::tempPath(), QStringLiteral("/nonexistent/skp-fuzz-file.txt")}) {
            platform::MetadataItem item(path);
            (void)search->matches(item, times);
        }
        (void)search->unknownAttributes();
    }
    const qsizetype half = query.size() / 2;
    const QStringView pattern = QStringView(query).left(half), value = QStringView(query).mid(half);
    for (int flags = 0; flags < 8; ++flags) {
        const platform::WildcardPattern p(pattern, {(flags & 1) != 0, (flags & 2) != 0}, (flags & 4) != 0);
        (void)p.matches(value);
    }
    return 0;
}
