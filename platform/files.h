#pragma once

#include "platform/errors.h"

#include <QString>

#include <functional>

// Folders and files that the programs read, run or delete from, where another user of
// the machine could otherwise put something in their way. On Windows the temporary
// folder is the user's own; here it lies below a folder that everybody may write to,
// so every folder the programs keep there is made as the user's own and checked again
// before it is trusted, and a tree is deleted without ever following a link.
namespace rq::files {

// A folder that must be the user's own is a link, no folder at all, or another user's:
// whatever it holds could have been chosen by someone else.
class ForeignFolderError : public Error
{
  public:
    using Error::Error;
};

// Makes `base` and every folder from it down to `folder` (which is `base` or lies below
// it) where they are missing, each with mode 0700, and checks each one: a link, a file
// or another user's folder raises ForeignFolderError and nothing is made below it. A
// folder below `base` that is already the user's own is given mode 0700; `base` only
// loses the right of others to write to it. False when a folder could not be made for
// another reason (a parent that is not writable, say).
bool makeOwnFolder(const QString &base, const QString &folder);

// Whether `base` and every folder from it down to `folder` are real folders of the
// user's own that nobody else may write to. Makes and changes nothing.
bool isOwnFolder(const QString &base, const QString &folder);

// Whether `path` is a plain file of the user's own (not a link).
bool isOwnFile(const QString &path);

// `path` made absolute, with the folder that holds it resolved (links followed) and its
// last name as it stands: the thing that deleting `path` would remove. A trailing
// separator is dropped, so a link named with one is still the link.
QString resolvedPath(const QString &path);

// Deletes the folder `path` with everything in it, as Windows deletes a tree it walks:
// entry by entry in listing order, a read-only file refused, stopping at the first entry
// that cannot be deleted. Never follows a link: a link, `path` itself included, is
// removed as a link and its target is left alone. Never enters another mounted file
// system: a folder on one counts as an entry that cannot be deleted.
//
// `beforeRemovingFolder` runs once for every folder level, after its entries and before
// the folder itself is removed, whether or not the folder could be listed; also once
// when `path` does not exist or is a link. True only when everything was deleted.
bool removeTree(const QString &path, const std::function<void()> &beforeRemovingFolder);

} // namespace rq::files
