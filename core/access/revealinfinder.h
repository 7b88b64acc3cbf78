// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The marker URL of a folder level's "Reveal in Finder" pseudo entry.

#include <QUrl>

namespace RevealInFinder {

/// The marker: the relative URL "RevealInFinder" (not a file URL).
[[nodiscard]] inline QUrl revealInFinder()
{
    return QUrl(QStringLiteral("RevealInFinder"));
}

/// True for any URL whose path is "RevealInFinder".
[[nodiscard]] inline bool isRevealInFinder(const QUrl &url)
{
    return url.path() == QLatin1String("RevealInFinder");
}

} // namespace RevealInFinder
