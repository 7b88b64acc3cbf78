// SPDX-License-Identifier: GPL-3.0-or-later
#include "itemlabels/folderpopuplog.h"

// Defines the logging category under which folder popup messages are filtered.
Q_LOGGING_CATEGORY(lcFolderPopup, "skiffpane.folderpopup")
