// Up a folder and into a higher layer.
#include "../high/high.h"
