// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder of files of known names, dates, kinds, tags, comments and contents, for saved searches,
// and a writer of saved-search files.

#include "platform/data/propertylist.h"
#include "platform/files/extendedattributes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include <sys/stat.h>
#include <utime.h>

// Builds the folder that the saved-search tests query, and the property-list files that hold the
// queries. fill() creates each file through write(), which also sets its age, and then attaches
// tags and a comment as extended attributes. writeSavedSearch() is independent of it and only
// records a query and the folders to search. These helpers report failure by returning false, so
// callers have to check the result. The PrintTo() overloads let gtest show strings and lists as
// readable text when a comparison fails.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace searchfixture {

// A one-page document that draws "Invoice 42", the text the PDF query looks for. The stream's
// /Length of 41 counts its bytes including the newline after ET, so it has to change with the
// text.
inline const QByteArray kPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
    "4 0 obj<</Length 41>>stream\nBT /F1 18 Tf 20 40 Td (Invoice 42) Tj ET\nendstream endobj\n"
    "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";

// A 1x1 PNG.
inline const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");

/// Writes `bytes` to `root/relative`, dated `daysAgo` days back.
inline bool write(const QString &root, const QString &relative, const QByteArray &bytes, double daysAgo = 0)
{
    const QString path = root + u'/' + relative;
    // Creates missing parent folders, which is how "notes" and ".hidden" come to exist.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    file.close();
    // The multiplication comes before the cast so that fractions of a day count: 0.05 days are
    // 4320 seconds, or 72 minutes.
    const qint64 when = QDateTime::currentSecsSinceEpoch() - qint64(daysAgo * 86400);
    // Sets access and modification time alike. This has to follow close(), since writing the
    // contents would set the modification time to now again.
    struct utimbuf times {when, when};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

/// The fixture's files, relative to its root.
inline bool fill(const QString &root)
{
    // The chain stops at the first failure. Names and contents are chosen in pairs: "a*b.txt" and
    // "axxb.txt" tell an escaped star from a wildcard, and the hidden file repeats "milk" from the
    // groceries. Changing a name, age or text here changes the results the tests expect.
    bool ok = write(root, QStringLiteral("Quarterly Report.txt"), "Budget figures for the second quarter", 0.05)
              && write(root, QString::fromUtf8("résumé.TXT"), "curriculum vitae", 3)
              && write(root, QStringLiteral("notes/Groceries.md"), "buy milk and eggs", 20)
              && write(root, QStringLiteral("photo.png"), kPng, 40)
              && write(root, QStringLiteral("MyProjectPlan.odp"), "", 2)
              && write(root, QStringLiteral("archive.zip"), "PK\x03\x04", 2)
              && write(root, QStringLiteral("Letter.pdf"), kPdf, 1)
              && write(root, QStringLiteral("Shopping.rtf"), "{\\rtf1\\ansi buy bread}", 100)
              && write(root, QStringLiteral("a*b.txt"), "x", 2) && write(root, QStringLiteral("axxb.txt"), "x", 2)
              && write(root, QStringLiteral(".hidden/secret.txt"), "milk", 0)
              && QDir(root).mkpath(QStringLiteral("Folder Two"));
    // Tags as the file manager writes them: a binary property list of "name\ncolour".
    const std::optional<QByteArray> tags = platform::writePropertyList(
        QVariantList{QStringLiteral("Red\n6"), QStringLiteral("Home")}, platform::PlistFormat::Binary);
    // `tags` is tested before it is dereferenced, and the attributes come last because their files
    // must exist. Unlike the tags, the comment is stored as plain text.
    ok = ok && tags
         && platform::setXattr(root + QStringLiteral("/notes/Groceries.md"), QStringLiteral("com.apple.metadata:_kMDItemUserTags"), *tags)
         && platform::setXattr(root + QStringLiteral("/Letter.pdf"), QStringLiteral("com.apple.metadata:kMDItemFinderComment"),
                               "pay by Friday");
    return ok;
}

/// A saved-search file at `path` with `query` and, unless none are given, `scopes`.
inline bool writeSavedSearch(const QString &path, const QString &query, const QStringList &scopes,
                             const QString &scopeKey = QStringLiteral("FXScopeArrayOfPaths"))
{
    QVariantMap map{{QStringLiteral("RawQuery"), query}};
    // Without scopes the file holds the query alone, with no empty list in it.
    if (!scopes.isEmpty()) {
        QVariantList list;
        for (const QString &s : scopes)
            list.append(s);
        // "SearchScopes" puts the list under RawQueryDict. For other values of `scopeKey` it goes
        // under SearchCriteria, with FXScopeArrayOfPaths as its key.
        if (scopeKey == u"SearchScopes")
            map.insert(QStringLiteral("RawQueryDict"), QVariantMap{{QStringLiteral("SearchScopes"), list}});
        else
            map.insert(QStringLiteral("SearchCriteria"), QVariantMap{{QStringLiteral("FXScopeArrayOfPaths"), list}});
    }
    return platform::writePropertyListFile(path, map, platform::PlistFormat::Xml);
}

} // namespace searchfixture
