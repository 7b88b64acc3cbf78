// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/launcherlog.h"

// Defines the logging category under which launcher messages are filtered.
Q_LOGGING_CATEGORY(lcLauncher, "skiffpane.launcher")
