#pragma once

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

}  // namespace vorlane
