#include "lifecycle/program_lifecycle.h"
