#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

// Apart from environment.h, for the build's picture programs, which link no more of the
// platform layer than this.
namespace rq::env {

// Qt asks for the session's runtime folder (XDG_RUNTIME_DIR) while it sets up its
// window system, even an offscreen one. A session without a login of its own (a build,
// a root shell under xvfb-run) has none, and Qt then prints a warning in English at
// every start and takes a folder in /tmp for itself. Such a program is given
// "rq-runtime-<uid>" in $TMPDIR or /tmp, made for the user alone; a folder of that name
// that is a link, or another user's, is not taken, and Qt's own fallback stands. Call
// it before the application object is made.
inline void provideRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    const uid_t user = ::geteuid();
    const QByteArray folder = base + "/rq-runtime-" + QByteArray::number(user);
    ::mkdir(folder.constData(), 0700);
    struct stat st
    {
    };
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user)
        return;
    // Qt takes the folder only when nobody else may enter it.
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", folder);
}

} // namespace rq::env
