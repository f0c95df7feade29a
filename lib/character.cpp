#include "character.h"
