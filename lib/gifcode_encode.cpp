#include "gifcode.h"
