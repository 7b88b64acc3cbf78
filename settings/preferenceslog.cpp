// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/preferenceslog.h"

// The one definition behind the category that the header declares.
Q_LOGGING_CATEGORY(lcPreferences, "skiffpane.preferences")
