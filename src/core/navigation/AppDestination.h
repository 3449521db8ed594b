#pragma once

#include <QString>

namespace vorlane {

// What the main window shows, in the sidebar's order.
enum class AppDestination {
    chat,
    imageEmployee,
    videoEmployee,
    musicEmployee,
    pptEmployee,
    downloadManager,
    projectDocument,
};

// "AppDestination." followed by the value's name.
QString destinationText(AppDestination destination);

}  // namespace vorlane
