// rq-runkeeper <program name>... -- <command> [<argument>...]
//
// Runs <command> and stays until no program of the names given that descends from it
// runs any more, then ends with the exit code of the last of them to end: the code of
// the whole run. The programs hand over to each other (the assistant to the
// self-updater, which ends it and starts it again, or an assistant that starts a new
// one), so the one that ends last is seldom the one started here, and the one started
// here may well be ended by another. A program of another name that outlives them (a
// tool left running) is not waited for. When none of the named programs ever ran, the
// code is that of <command>. It prints nothing but its own errors.
#include "platform/descendants.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

void complain(const QString &text)
{
    std::fprintf(stderr, "rq-runkeeper: %s\n", text.toLocal8Bit().constData());
}

// Whether a program of one of `names` runs below this process, or may: where the system
// keeps no lists of children, every child of the run is waited for.
bool namedRunning(const QStringList &names)
{
    const std::optional<QList<rq::KeptProcess>> below = rq::descendants();
    if (!below)
        return true;
    return std::any_of(below->begin(), below->end(), [&](const rq::KeptProcess &process) {
        return std::any_of(names.begin(), names.end(),
                           [&](const QString &name) { return process.ran(name); });
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const qsizetype separator = arguments.indexOf(u"--"_s);
    if (separator < 1 || separator + 1 >= arguments.size()) {
        complain(u"usage: rq-runkeeper <program name>... -- <command> [<argument>...]"_s);
        return 2;
    }
    const QStringList names = arguments.first(separator);
    const QString command = arguments[separator + 1];
    arguments = arguments.mid(separator + 2);

    if (!rq::adoptOrphans()) {
        complain(u"this system does not hand over the programs whose parent has ended"_s);
        return 1;
    }
    // Started with a handle that is never asked, the command is this process's child
    // from the start, as every program of the run becomes once its own parent has ended,
    // and is reaped only below (a start without a handle would have it reaped elsewhere).
    const rq::Process started = rq::Process::start(rq::StartInfo::withArguments(command, arguments));
    if (!started.started()) {
        complain(started.startError());
        return 127;
    }
    int code = 0;
    bool namedEnded = false;
    while (const std::optional<rq::KeptProcess> ended = rq::waitForChild()) {
        const bool named =
            std::any_of(names.begin(), names.end(), [&](const QString &name) { return ended->ran(name); });
        if (named || !namedEnded)
            code = ended->exitCode;
        namedEnded = namedEnded || named;
        if (namedEnded && !namedRunning(names))
            break;
    }
    return code;
}
