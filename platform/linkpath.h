#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where a symbolic link that an archive asks for would lead, before it is made. Both
// archive extractors (ZIP here, RAR in libunrar.so) ask this of every link entry.
//
// A link's text alone does not tell: "b -> a/up/.." stays inside when "a/up" is a
// folder and climbs out when an earlier entry made "a/up" a link to "..". So the text is
// followed through what stands in the destination, as the kernel would follow it.
namespace rq::linkpath {

// A place below the destination, one name per folder; empty for the destination itself.
using Place = std::vector<std::string>;

struct Node
{
    enum Kind { Missing, Folder, Link, Other };
    Kind kind = Missing;
    std::string target; // a link's text
};

// What stands at a place below the destination.
using Lookup = std::function<Node(const Place &)>;

// The names of a '/'-separated path, without empty ones and ".".
Place components(std::string_view path);

// What stands at `path` on the disk, without following a link there. A link whose
// text cannot be read is given the text "/", which leads out.
Node nodeOnDisk(const std::string &path);

// Whether the link text `target`, read in the folder `folder` (a real folder, reached
// without links), names a place inside the destination.
//
// It refuses what could lead out later as well as what leads out now, since later
// entries of the same archive change what stands in the destination: an absolute text;
// ".." above the destination; ".." after a name that is not a folder yet (a later entry
// may make it a link); ".." after a link has been followed (a later entry may replace
// that link); and chains of more than 40 links.
bool staysInside(const Place &folder, std::string_view target, const Lookup &lookup);

} // namespace rq::linkpath
