/*
 * Builds the sidebar's destinations over controllers that it borrows from the caller, which must
 * therefore outlive the returned list. The order of the add() calls matches the last number in
 * each destination's tile, from 0 for chat to 6 for projects.
 */
#include "app/destinations/AppDestinations.h"

#include "app/AppControllers.h"
#include "app/destinations/ChatDestination.h"
#include "app/destinations/StudioDestinations.h"
#include "features/downloads/application/DownloadController.h"

namespace vorlane {

std::unique_ptr<Destinations> makeAppDestinations(AppControllers& c) {
    auto d = std::make_unique<Destinations>();
    d->add(std::make_unique<ChatDestination>(c.chat(), c.downloads()));
    // Image and video share one controller and are told apart by the kind alone.
    d->add(std::make_unique<GenerationDestination>(c.generation(), GenerationKind::image,
                                                   &c.downloads()));
    d->add(std::make_unique<GenerationDestination>(c.generation(), GenerationKind::video,
                                                   &c.downloads()));
    d->add(std::make_unique<MusicDestination>(c.music(), c.downloads().downloadService()));
    d->add(std::make_unique<PptDestination>(c.ppt(), c.downloads()));
    d->add(std::make_unique<DownloadsDestination>(c.downloads()));
    d->add(std::make_unique<ProjectsDestination>(c.projects(), c.chat()));
    return d;
}

}  // namespace vorlane
