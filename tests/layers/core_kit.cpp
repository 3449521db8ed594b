// Must not build: a core unit that includes a header of the widget kit.
#include "ui/kit/KitButton.h"

int main() { return 0; }
