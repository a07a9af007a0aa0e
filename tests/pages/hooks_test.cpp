#include "pages_support.h"
