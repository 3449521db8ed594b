/*
 * Gives each destination a fixed text through a switch.
 */
#include "core/navigation/AppDestination.h"

namespace vorlane {

QString destinationText(AppDestination destination) {
    // Stands for a value that matches no case. The switch has no default branch, so a compiler can
    // warn when a new destination is added without a name here.
    const char* name = "chat";
    switch (destination) {
        case AppDestination::chat:
            name = "chat";
            break;
        case AppDestination::imageEmployee:
            name = "imageEmployee";
            break;
        case AppDestination::videoEmployee:
            name = "videoEmployee";
            break;
        case AppDestination::musicEmployee:
            name = "musicEmployee";
            break;
        case AppDestination::pptEmployee:
            name = "pptEmployee";
            break;
        case AppDestination::downloadManager:
            name = "downloadManager";
            break;
        case AppDestination::projectDocument:
            name = "projectDocument";
            break;
    }
    return QStringLiteral("AppDestination.") + QLatin1String(name);
}

}  // namespace vorlane
