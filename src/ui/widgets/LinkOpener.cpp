/*
 * Openers come from one process-wide pointer; while it is null, current() falls back to a
 * function-local static, built on first use, that calls QDesktopServices.
 */
#include "ui/widgets/LinkOpener.h"

#include <QDesktopServices>

namespace vorlane {

namespace {

class SystemLinkOpener final : public LinkOpener {
public:
    bool openWebLink(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

LinkOpener* g_current = nullptr;

}  // namespace

LinkOpener& LinkOpener::current() {
    static SystemLinkOpener system;
    return g_current ? *g_current : system;
}

void LinkOpener::setCurrent(LinkOpener* opener) { g_current = opener; }

}  // namespace vorlane
