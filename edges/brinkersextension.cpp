// SPDX-License-Identifier: GPL-3.0-or-later
#include "edges/brinkersextension.h"

#include <QGuiApplication>

#include <atomic>

namespace BrinkersExtension {

namespace {
// Works out the scale to render at: a forced value if one is set, otherwise the largest among the
// screens. The value 0.0 means no override, and the atomic lets threads set and read it
// concurrently.
std::atomic<double> g_override{0.0};
}

double maximumScaleFactor()
{
    const double forced = g_override.load();
    // A forced 0.5 still gives 1.0.
    if (forced > 0)
        return std::max(1.0, forced);
    double scale = 1.0;
    // Without a GUI application the screens are not asked and the result is 1.0.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (const platform::Screen &s : platform::Screen::screens())
            scale = std::max(scale, s.backingScaleFactor());
    }
    return scale;
}

void setMaximumScaleFactorOverride(std::optional<double> scale)
{
    g_override.store(scale.value_or(0.0));
}

} // namespace BrinkersExtension
