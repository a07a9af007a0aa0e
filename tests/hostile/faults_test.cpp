#include "hostile_support.h"
