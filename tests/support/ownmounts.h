#pragma once

#include <QString>

namespace rq::test {

// Whether the running test may mount file systems of its own, which nobody outside it
// ever sees. Its first call, in the test binary as ctest starts it, runs the same test
// again in a child under `unshare --mount` with private propagation and takes the
// child's result as the test's: it returns false there, and the test ends. In the child
// it returns true and the test goes on. Where no mount namespace can be had (a container
// that refuses it) the test is skipped.
//
//   TEST(Suite, Name)
//   {
//       if (!rq::test::inOwnMountNamespace())
//           return;
//       ...
bool inOwnMountNamespace();

// A tmpfs of `bytes` mounted at `folder` (made when missing), in the test's own mount
// namespace; false, with the test skipped, where it cannot be mounted.
bool mountSmallFileSystem(const QString &folder, qint64 bytes);

// The tmpfs mounted at `folder` by mountSmallFileSystem made `bytes` large, its files
// kept: the room a user makes on a full disk.
bool resizeSmallFileSystem(const QString &folder, qint64 bytes);

// A small tmpfs at `folder`, as mountSmallFileSystem, already filled to its last byte
// by a file "filler": a disk without room.
bool mountFullFileSystem(const QString &folder);

// Fills the file system of `folder` through a file "filler" there until no more than
// `bytes` (a whole number of pages) are left: another program taking the room.
bool fillLeaving(const QString &folder, qint64 bytes);

// The bytes still free on the file system of `folder`.
qint64 freeBytes(const QString &folder);

// The ways a download meets the end of its disk, for the downloaders' tests alike.
struct DiskFillCase
{
    const char *what;
    bool lengthTold;
    qint64 reserve;
    bool anotherFills; // another program takes all but a page while the server holds
};
inline constexpr DiskFillCase DiskFillCases[] = {
    {"filled by another program, the length told", true, 0, true},
    {"up to the reserve, no length told", false, 256 * 1024, false},
};

} // namespace rq::test
