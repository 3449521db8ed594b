#pragma once

#include <QString>

namespace vorlane {

// The folder this run keeps its voice recordings in: made on first use under the system's
// temporary folder, private to the user (0700, a fresh name), removed with everything in it when
// the program exits. Throws FileSystemException when it cannot be made.
QString voiceRecordingFolder();

}  // namespace vorlane
