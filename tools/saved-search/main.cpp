// SPDX-License-Identifier: GPL-3.0-or-later
// saved-search FILE.savedSearch [--live SECONDS] [--sort name|modDate|creationDate|filetype]
//
// Prints the path of every result, one per line, in the order the folder popup shows them, and
// exits 0. With --live it keeps following changes for SECONDS and prints "+ path" and "- path" as
// results come and go. What the search could not do (an attribute it does not know, a scope it
// did not search) goes to standard error. A file that is no readable saved search, or a query
// that does not parse, exits 2 with the reason.

#include "platform/base/clock.h"
#include "platform/storage/metadataquery.h"

#include <QCoreApplication>
#include <QSet>
#include <QTextStream>

#include <cstdio>

namespace {

int usage(const QString &reason)
{
    QTextStream(stderr) << "saved-search: " << reason << "\n"
                        << "usage: saved-search FILE.savedSearch [--live SECONDS] [--sort name|modDate|creationDate|filetype]\n";
    return 2;
}

QString line(const platform::SavedSearchResult &r)
{
    return r.path.isEmpty() ? QStringLiteral("(access denied)") : r.path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString file, sort = QStringLiteral("name");
    double live = -1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == u"--live" && i + 1 < args.size()) {
            bool ok = false;
            live = args.at(++i).toDouble(&ok);
            if (!ok || live < 0)
                return usage(QStringLiteral("--live takes a number of seconds"));
        } else if (a == u"--sort" && i + 1 < args.size()) {
            sort = args.at(++i);
        } else if (a.startsWith(u"--")) {
            return usage(QStringLiteral("unknown option %1").arg(a));
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return usage(QStringLiteral("one file at a time"));
        }
    }
    if (file.isEmpty())
        return usage(QStringLiteral("no saved-search file given"));

    QString error;
    const std::optional<platform::SavedSearchDefinition> definition = platform::SavedSearch::read(file, &error);
    if (!definition) {
        QTextStream(stderr) << "saved-search: " << error << "\n";
        return 2;
    }
    const std::optional<platform::SavedSearch> search = platform::SavedSearch::parse(definition->rawQuery, &error);
    if (!search) {
        QTextStream(stderr) << "saved-search: the query does not parse, " << error << "\n";
        return 2;
    }
    QTextStream err(stderr);
    for (const QString &problem : definition->scopeProblems)
        err << "saved-search: " << problem << "\n";
    err.flush();

    platform::MetadataQuery query(*search, definition->scopes, platform::SavedSearch::sortKeyFor(sort));
    QTextStream out(stdout);
    QSet<QString> shown;
    QStringList notesShown;
    platform::Timer liveEnd;
    const auto printNotes = [&] {
        for (const QString &n : query.notes()) {
            if (!notesShown.contains(n)) {
                notesShown.append(n);
                err << "saved-search: " << n << "\n";
            }
        }
        err.flush();
    };
    QObject::connect(&query, &platform::MetadataQuery::notesChanged, &app, printNotes);
    QObject::connect(&query, &platform::MetadataQuery::didFinishGathering, &app, [&] {
        printNotes();
        for (const platform::SavedSearchResult &r : *query.results()) {
            out << line(r) << "\n";
            shown.insert(line(r));
        }
        out.flush();
        if (live < 0) {
            app.quit();
            return;
        }
        liveEnd.start(live, [&app] { app.quit(); });
    });
    QObject::connect(&query, &platform::MetadataQuery::didUpdate, &app, [&] {
        QSet<QString> now;
        for (const platform::SavedSearchResult &r : *query.results())
            now.insert(line(r));
        for (const platform::SavedSearchResult &r : *query.results()) {
            if (!shown.contains(line(r)))
                out << "+ " << line(r) << "\n";
        }
        QStringList gone;
        for (const QString &p : std::as_const(shown)) {
            if (!now.contains(p))
                gone.append(p);
        }
        gone.sort();
        for (const QString &p : std::as_const(gone))
            out << "- " << p << "\n";
        out.flush();
        shown = now;
    });
    if (!query.start(live >= 0)) {
        err << "saved-search: Query error\n";
        return 2;
    }
    const int status = app.exec();
    query.stop();
    return status;
}
