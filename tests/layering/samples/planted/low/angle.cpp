// A project header in angle brackets.
#include <high/high.h>
