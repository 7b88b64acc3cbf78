// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a note's content view may take from its window controller: the outline of tab and content
// together, to draw its own background to it.

#include "platform/base/geometry.h"
#include "platform/base/path.h"

#include <QTransform>

class KTWindowContent
{
public:
    virtual ~KTWindowContent() = default;
    /// `path` is in tab-window coordinates; `transform` carries it into the content window's;
    /// `clip` is the tab picture's frame in the tab window.
    virtual void setCombinedMask(const platform::Path &path, const QTransform &transform, const platform::Rect &clip)
    {
        (void)path;
        (void)transform;
        (void)clip;
    }
};
