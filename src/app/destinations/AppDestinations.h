#pragma once

#include <memory>

namespace vorlane {

class AppControllers;
class Destinations;

// Every destination of the main window over the program's controllers, in the sidebar's order.
// A new page is registered here.
std::unique_ptr<Destinations> makeAppDestinations(AppControllers& controllers);

}  // namespace vorlane
