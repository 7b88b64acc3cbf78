// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/lionemoji.h"

#include "framework/corvaresources_p.h"

#include <QHash>
#include <QList>
#include <QTextBoundaryFinder>

namespace LionEmoji {

namespace {

const QString kTable = QStringLiteral("Emoji");

struct Cluster {
    qsizetype start;
    qsizetype length;
};

QList<Cluster> clusters(const QString &string)
{
    QList<Cluster> out;
    if (string.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype start = 0;
    while (finder.toNextBoundary() > 0) {
        const qsizetype end = finder.position();
        out.append({start, end - start});
        start = end;
    }
    return out;
}

// Maps each character of the collections to its table key. A character in several collections
// takes the key of the last one, with the 1-based UTF-16 position of its first occurrence there.
QHash<QString, QString> collectionKeys(const platform::Bundle *bundle)
{
    QHash<QString, QString> keys;
    for (int c = 1; c <= 4; ++c) {
        const QString tableKey = QStringLiteral("EmojiCollection%1").arg(c);
        const QString collection = corva::lookup(bundle, tableKey, kTable);
        // The lookup answers the key itself when the table lacks it; its letters are no emoji.
        if (collection.isEmpty() || collection == tableKey)
            continue;
        QHash<QString, QString> own;
        for (const Cluster &k : clusters(collection)) {
            const QString ch = collection.mid(k.start, k.length);
            if (!own.contains(ch))
                own.insert(ch, QStringLiteral("Emoji%1-%2").arg(c).arg(k.start + 1));
        }
        keys.insert(own);
    }
    return keys;
}

} // namespace

QString convertedToLionEmoji(const QString &string)
{
    // One lookup session for the whole string: the bundle is located once, not per character.
    const auto bundle = corva::openResourcesBundle();
    const QHash<QString, QString> keys = collectionKeys(bundle.get());
    if (keys.isEmpty())
        return string;
    QString out;
    out.reserve(string.size());
    for (const Cluster &k : clusters(string)) {
        const QString ch = string.mid(k.start, k.length);
        const auto key = keys.constFind(ch);
        if (key == keys.cend()) {
            out += ch;
            continue;
        }
        out += corva::lookup(bundle.get(), *key, kTable);
    }
    return out;
}

qint64 kt_composedLength(const QString &string)
{
    if (string.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qint64 count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

qint64 kt_indexOfComposedStringAtIndex(const QString &string, std::uint64_t n)
{
    if (n == 0)
        return 0;
    const QList<Cluster> all = clusters(string);
    if (n >= static_cast<std::uint64_t>(all.size()))
        return NotFound;
    return all[static_cast<qsizetype>(n)].start;
}

} // namespace LionEmoji
