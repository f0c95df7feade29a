#include "agif.h"
