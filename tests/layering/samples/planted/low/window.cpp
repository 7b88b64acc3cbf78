// X11 outside the X11 units.
#include <xcb/xcb.h>
