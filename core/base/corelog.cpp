// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/corelog.h"

// Defines the logging category lcCore under the name skiffpane.core.
Q_LOGGING_CATEGORY(lcCore, "skiffpane.core")
