// A controller builds against the features library alone.
#include "features/chat/application/ChatController.h"

int main() { return sizeof(vorlane::ChatController) > 0 ? 0 : 1; }
