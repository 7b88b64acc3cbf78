// Each layer uses the other.
#pragma once

#include "b/b.h"
