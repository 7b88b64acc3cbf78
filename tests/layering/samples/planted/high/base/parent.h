// A base library inside its subsystem's folder, reaching up into it.
#pragma once

#include "../high.h"
