// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One entry of a folder level, and the record that goes with a request to open one.
//
// An entry is shared (std::shared_ptr): the level keeps its list of them, and an icon load in
// flight keeps the one it fills. Everything touches entries on the main thread only; a background
// job hands its result back to the main thread, which writes it in.

#include "core/access/revealinfinder.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

struct SKPItemEntry {
    /// "URL": the file. Empty on a saved-search placeholder; the marker URL on the "Reveal in
    /// Finder" entry; "accessdenied:" on the access-denied entry.
    QUrl url;
    /// "name": the display name.
    QString name;
    /// "icon": the icon or thumbnail to draw; null until loaded.
    QImage icon;
    /// "colors": the colour numbers of the file's tags (non-zero, distinct, first seen first).
    QList<qint64> colors;
    /// "filetype": the description of the file's type (folder levels only).
    std::optional<QString> filetype;
    /// "modDate", "creationDate" (folder levels only).
    std::optional<QDateTime> modDate;
    std::optional<QDateTime> creationDate;
    /// "special": 1 for the "Reveal in Finder" entry, 0 for listed files; absent otherwise.
    std::optional<int> special;
    /// "inaccessible": a saved-search result that cannot be read, while dimming is on.
    bool inaccessible = false;

    [[nodiscard]] bool hasURL() const { return !url.isEmpty(); }
    [[nodiscard]] bool isRevealInFinder() const { return hasURL() && RevealInFinder::isRevealInFinder(url); }
    [[nodiscard]] bool isAccessDenied() const { return url.toString() == QLatin1String("accessdenied:"); }
    /// The file's path: empty for the pseudo entries and placeholders.
    [[nodiscard]] QString path() const { return url.isLocalFile() ? url.toLocalFile() : QString(); }
};

using SKPItemEntryPtr = std::shared_ptr<SKPItemEntry>;

/// What goes with an open request: the entry and its item's frame in the grid's (y-down)
/// coordinates, when known.
struct SKPItemInfo {
    /// "itemFrameValue".
    std::optional<QRectF> itemFrameValue;
    /// "dictionary".
    SKPItemEntryPtr dictionary;
};
