// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/base/preferenceslog.h"

// Defines the logging category under which preferences messages can be filtered.
Q_LOGGING_CATEGORY(lcPreferences, "skiffpane.preferences")
