// Colour tables: filled in by the foundation work.
#include "palette.h"
