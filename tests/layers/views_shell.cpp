// Must not build: a feature's views that include the main window.
#include "app/shell/ChatPage.h"

int main() { return 0; }
