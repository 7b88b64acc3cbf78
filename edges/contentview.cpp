// SPDX-License-Identifier: GPL-3.0-or-later
#include "edges/contentview.h"

// Defines the virtual destructor out of line, giving the interface's vtable one home.
KTContentView::~KTContentView() = default;
