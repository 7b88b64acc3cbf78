// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/frameworklog.h"

// Defines the logging category that the framework code's warnings go to.
Q_LOGGING_CATEGORY(lcFramework, "skiffpane.framework")
