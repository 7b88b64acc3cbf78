// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Click to Create: which edges of which screen take clicks and drops, where their strips lie, what a
// drag offers and what a drop makes.
//
// Each screen keeps its enabled edges as a mask under "KTEdgeClickWindow-<index>" (1 left, 2 right,
// 4 bottom, 8 top). Along each enabled edge lies a strip two points thick that leaves 5 points free
// at both ends, so the strips of two edges never meet in a corner.

#include "core/controller/ktedgedocumentcontroller.h"
#include "edges/ktanchor.h"
#include "platform/base/geometry.h"

#include <QImage>
#include <QList>
#include <QString>

class QMimeData;
class Theme;

namespace EdgeClick {

inline constexpr qint64 kLeftEdge = 1;
inline constexpr qint64 kRightEdge = 2;
inline constexpr qint64 kBottomEdge = 4;
inline constexpr qint64 kTopEdge = 8;
inline constexpr qint64 kAllEdges = 15;

struct Strip {
    KTAnchor anchor;
    platform::Rect rect;
    friend bool operator==(const Strip &, const Strip &) = default;
};

/// The strips of a screen whose frame is `frame` (global coordinates, y up), in the order bottom,
/// top, left, right.
[[nodiscard]] QList<Strip> stripsForScreen(const platform::Rect &frame, qint64 mask);
/// The stored mask of the screen at `index`; 0 when the key is missing.
[[nodiscard]] qint64 edgeMaskForScreen(qsizetype index);
/// Stores the mask of the screen at `index` (only the four edge bits).
void setEdgeMaskForScreen(qsizetype index, qint64 mask);

/// What a drag over a strip would make.
enum class DragKind {
    None,       ///< refused
    Note,       ///< text, rich text or web links: a note in the default theme
    FolderItem, ///< folders or saved searches: folder items in the folder-item theme
};

/// The kind a drag's data calls for: web links with titles, or RTF, or a string make a note; else
/// the first dragged path that is a folder (not a package) or a saved search makes a folder item.
/// Data with only pictures is refused.
[[nodiscard]] DragKind kindForDrag(const QMimeData &data);
/// The theme-library key of a folder item's tab ("miniktskp" with "KTMiniSKP" on, else "ktskp").
[[nodiscard]] QString folderItemThemeKey();
/// Whether a dropped path makes a folder item: after resolving links, an existing folder that is
/// not a package, or a saved search.
[[nodiscard]] bool makesFolderItem(const QString &path);

/// What a drop makes, in order; empty when it is refused. Rich text (RTF), else a string (or the
/// web links as text), becomes one note; else every dropped folder or saved search its own folder item.
[[nodiscard]] QList<KTEdgeContents> contentsForDrop(const QMimeData &data);

/// A copy of `image` rotated by `degrees` (counter-clockwise, as on screen with y up). Multiples of
/// 90 swap or keep the size and lose no pixel; 0 (or a whole turn) gives the image itself; any other
/// angle is drawn onto a square of side max(w, h) + 20 and logs that it is untested.
[[nodiscard]] QImage imageRotated(const QImage &image, float degrees);

/// The preview tab's picture for a strip on `anchor`: the theme's own tab at its natural size, else
/// the placeholder turned to face the edge.
[[nodiscard]] QImage previewImage(Theme *theme, KTAnchor anchor);
/// Where the preview of size `size` goes with the pointer at `pointer` (global, y-up): centred on
/// the pointer along the edge, its edge side at the pointer less the theme's descender for that edge.
[[nodiscard]] platform::Point previewOrigin(KTAnchor anchor, const platform::Point &pointer, const platform::Size &size,
                                            double descender);

/// Edge-chooser toggles of a mask, and back: only the four edge bits count.
struct EdgeToggles {
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
    friend bool operator==(const EdgeToggles &, const EdgeToggles &) = default;
};
[[nodiscard]] EdgeToggles togglesForMask(qint64 mask);
[[nodiscard]] qint64 maskForToggles(const EdgeToggles &toggles);

} // namespace EdgeClick
