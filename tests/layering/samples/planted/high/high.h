// Uses the low layer, as it may.
#pragma once

#include "low/low.h"
