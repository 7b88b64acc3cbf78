// A header beside the tree, out of every layer.
#pragma once

#include "../../outside.h"
