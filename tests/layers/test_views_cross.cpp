// Must not build: one feature's view test that includes another feature's views.
#include "features/employees/presentation/GenerationWorkspace.h"

int main() { return 0; }
