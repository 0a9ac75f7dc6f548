#pragma once

#include <QString>

namespace rq {

// The fixed file version of a program file: four decimal numbers separated by
// points, as stamped into the file when it was built (RQ_STAMP_FILE_VERSION).
// Empty when the file carries no version information or cannot be read.
QString fileVersion(const QString &filePath);

// The running program's own file.
QString runningProgramFile();

} // namespace rq

// Stamps `version` ("1.2.3.4") into the binary that holds this line, in a section of
// its own that fileVersion() reads back from the file.
#define RQ_STAMP_FILE_VERSION(version)                                                                       \
    extern "C" {                                                                                             \
    [[gnu::used, gnu::section(".rq_fileversion")]] const char rq_file_version_stamp[] = version;             \
    }
