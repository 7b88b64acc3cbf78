// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The logging category of the preferences ("skiffpane.preferences"); the marked lines are in platform/base/log.h.

#include "platform/base/log.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)
