#pragma once

#include "platform/unrar/rarformat.h"

#include <string>

namespace rq::unrar {

// The archive comment of `volume` (the first volume, read from `path`), unpacked by
// libarchive from a one-entry archive built around the comment's block and checked
// against its CRC. Answers 0, ERAR_NO_MEMORY or ERAR_BAD_DATA.
int unpackComment(const Volume &volume, const std::string &path, std::string &text);

} // namespace rq::unrar
