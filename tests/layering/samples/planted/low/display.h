// X11 outside the X11 units, quoted.
#pragma once

#include "X11/Xlib.h"
