// Must not build: a feature's view test that includes the main window.
#include "app/shell/ChatPage.h"

int main() { return 0; }
