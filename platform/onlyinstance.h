#pragma once

#include <QString>

// One assistant per user at a time. Two at once would share one work folder, one tool
// folder and the notebook's fixed script names: the second's start would delete the
// tools under the first, and either one's end would delete the other's work folder.
namespace rq::instance {

// Takes the lock held by the running assistant: the file `lockFile` (made, with its
// folder, when missing), locked for as long as this process runs or until letGo(). The
// lock goes with the process however it ends, and programs started from here do not
// inherit it. False when another process holds it.
bool takeOnly(const QString &lockFile);

// Lets the lock go, for a program whose last act is to start its own successor, which
// must find the lock free.
void letGo();

} // namespace rq::instance
