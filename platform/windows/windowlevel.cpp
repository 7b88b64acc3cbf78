// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/windowlevel.h"

#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {
// Keeps a window's numeric level as a dynamic property of its QWindow, so no table of windows is
// needed. Setting a level also derives the stay-on-top flag, while recording one writes the number
// alone. The widget functions first make sure a QWindow exists, then store on that.
constexpr const char *kLevelProperty = "skpWindowLevel";
constexpr const char *kAboveRaisedProperty = "skpAboveRaisedWindows";
} // namespace

void setWindowLevel(QWindow *window, int level)
{
    if (!window)
        return;
    window->setProperty(kLevelProperty, level);
    const bool onTop = level > CGWindowLevelForKey(WindowLevelKey::Normal);
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        window->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void setWindowLevel(QWidget &widget, int level)
{
    const bool onTop = level > CGWindowLevelForKey(WindowLevelKey::Normal);
    // Skipped when the flag already matches, because QWidget hides a window whose flags change.
    if (widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        widget.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // windowHandle() is null until the native window exists; winId() creates it.
    widget.winId();
    setWindowLevel(widget.windowHandle(), level);
}

void keepAboveRaisedWindows(QWidget &widget)
{
    widget.winId();
    if (QWindow *window = widget.windowHandle())
        window->setProperty(kAboveRaisedProperty, true);
}

bool isKeptAboveRaisedWindows(const QWindow *window)
{
    return window && window->property(kAboveRaisedProperty).toBool();
}

void recordWindowLevel(QWindow *window, int level)
{
    if (window)
        window->setProperty(kLevelProperty, level);
}

int windowLevel(const QWindow *window)
{
    if (!window)
        return CGWindowLevelForKey(WindowLevelKey::Normal);
    bool ok = false;
    // An unset property yields an invalid QVariant, which clears ok.
    const int level = window->property(kLevelProperty).toInt(&ok);
    return ok ? level : CGWindowLevelForKey(WindowLevelKey::Normal);
}

} // namespace platform
