// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes sure the test binary starts on the offscreen platform with the screens of SKP_SCREENS_CONFIG,
// also when the runner did not pass that platform string; runs before main creates the application.

#include <QByteArray>
#include <QtGlobal>

namespace skptest {

inline const bool screensConfigured = [] {
    if (!qgetenv("QT_QPA_PLATFORM").contains("configfile="))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=" SKP_SCREENS_CONFIG));
    return true;
}();

} // namespace skptest
