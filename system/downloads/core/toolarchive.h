#pragma once

#include <QString>
#include <QtGlobal>

// The tool-archive screen's rules: which downloaded files it unpacks, where to, and
// how its bars count.
namespace rq::core {

// Only ZIP archives are unpacked, their extension in any letter case.
bool IsZipArchive(const QString &fileName);

// Where the archive `fileName` of `folder` is unpacked: into the folder itself, or
// into a folder named after the archive without its ".zip". The ending goes in any
// letter case, so that "Tool.ZIP" never asks for a folder of its own name beside it.
QString ExtractionFolder(const QString &folder, const QString &fileName, bool intoSubfolder);

// The overall bar's steps: one for each file's download and one for its unpacking.
// At least one, since a bar without steps turns into a busy indicator: an empty list
// shows an empty bar.
int OverallSteps(qsizetype files);

// The text of the archive at hand while it is unpacked.
QString UnzipProgressText(int progress);

} // namespace rq::core
