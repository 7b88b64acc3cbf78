// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/base/contentview.h"

// Defines the destructor out of line, with its default behaviour.
KTContentView::~KTContentView() = default;
