#include "lifecycle/ending.h"
