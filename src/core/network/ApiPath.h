#pragma once

#include <QString>

namespace vorlane {

// One request-path segment built from an identifier or account: every character but the ASCII
// letters and digits and - _ . ! ~ * ' ( ) becomes the percent escapes of its UTF-8 bytes.
// An empty identifier, and "." or ".." (which Qt's URL class would turn back into dot segments
// whatever their escaping), raise FormatException before anything is sent.
QString pathSegment(const QString& id);

}  // namespace vorlane
