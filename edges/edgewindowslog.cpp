// SPDX-License-Identifier: GPL-3.0-or-later
#include "edges/edgewindowslog.h"

// Defines the logging category that the edge-window code reports under.
Q_LOGGING_CATEGORY(lcEdgeWindows, "skiffpane.edgewindows")
