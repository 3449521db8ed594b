// Must not build: one feature's views that include another feature's views.
#include "features/profile/presentation/ProfileDialog.h"

int main() { return 0; }
