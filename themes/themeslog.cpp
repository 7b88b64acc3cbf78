// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/themeslog.h"

// Defines the logging category that theme code sends warnings to.
Q_LOGGING_CATEGORY(lcThemes, "skiffpane.themes")
