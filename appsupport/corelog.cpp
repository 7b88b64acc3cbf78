// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/corelog.h"

// Defines lcCore, whose messages Qt's logging rules filter as "skiffpane.core".
Q_LOGGING_CATEGORY(lcCore, "skiffpane.core")
