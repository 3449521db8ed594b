// A feature's views see their own folder, the kit and the features' logic.
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "ui/kit/KitButton.h"

int main() { return sizeof(vorlane::ChatMainArea) > 0 ? 0 : 1; }
