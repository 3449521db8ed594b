#pragma once

#include <QUrl>

namespace vorlane {

// Hands a web link to the system's browser. The program's form uses QDesktopServices; tests
// install a recorder.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // True when the system took the link.
    virtual bool openWebLink(const QUrl& url) = 0;

    static LinkOpener& current();
    // nullptr restores the system's form. Not owned.
    static void setCurrent(LinkOpener* opener);
};

}  // namespace vorlane
