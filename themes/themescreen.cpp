// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/themescreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>

namespace ThemeScreen {

namespace {
// Finds the scale for theme pictures: a positive override wins, else the largest ratio of the
// screens. Zero stands for no override.
std::atomic<double> g_override{0.0};
}

double maximumScaleFactor()
{
    const double forced = g_override.load();
    if (forced > 0)
        return std::max(1.0, forced);
    double scale = 1.0;
    // Without a QGuiApplication there are no screens to ask, and 1.0 stands.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (const QScreen *s : QGuiApplication::screens())
            scale = std::max(scale, s->devicePixelRatio());
    }
    return scale;
}

void setMaximumScaleFactorOverride(std::optional<double> scale)
{
    g_override.store(scale.value_or(0.0));
}

} // namespace ThemeScreen
