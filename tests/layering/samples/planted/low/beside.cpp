// Found beside the file, where the compiler looks first: no fault.
#include "low.h"
