#include "screen/text_screen.h"
#include "lifecycle/ending.h"
