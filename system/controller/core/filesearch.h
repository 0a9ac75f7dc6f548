#pragma once

#include <QString>
#include <QStringList>

namespace rq::core {

// Whether `name` matches the mask `mask` (the wildcards * and ?, letters compared
// without regard to case), the way the file searches of Windows match: "*.*" and any
// mask ending in ".*" also match a name without an extension.
bool matchesMask(const QString &name, const QString &mask);

// Every file below `folder` whose name matches `mask`, in the folder and all its
// subfolders, depth first: the entries of a folder in the order the file system lists
// them, each subfolder walked where it is listed. Full paths. Raises rq::Error when
// `folder` does not exist.
QStringList findFiles(const QString &folder, const QString &mask);

} // namespace rq::core
