#include "lifecycle/program_lifecycle.h"

int main() {
    ProgramLifecycle::startUp();
}
