// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/base/edgewindowslog.h"

// Defines the logging category for messages about the edge windows.
Q_LOGGING_CATEGORY(lcEdgeWindows, "skiffpane.edgewindows")
