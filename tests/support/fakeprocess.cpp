/*
 * Puts the fake-tool program under a tool's name and, through FakeTool, drives it with two files
 * beside it. The first is "<path>.fake", a script of one step per line that step() and
 * writeBytes() append to. The second is "<path>.runs", one line per run that runs() parses. Both
 * files encode each field as hexadecimal of its UTF-8 bytes, with "-" for an empty field, matching
 * the encoding in faketool_main.cpp. The free helpers place the system tool programs in the
 * world's system32 and poll the process list for a pid.
 */
#include "tests/support/fakeprocess.h"

#include "tests/support/testworld.h"

#include "platform/processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <stdexcept>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

#ifndef RQ_FAKE_TOOL
#error "RQ_FAKE_TOOL names the built fake-tool program"
#endif
#ifndef RQ_TOOLS_DIR
#error "RQ_TOOLS_DIR names the folder of the built system tool stand-ins"
#endif

namespace rq::test {
namespace {

QString hex(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The "-" keeps an empty field in place, because the program reads fields split on whitespace
    // and would otherwise lose it. For example, "ab" encodes as "6162".
    return bytes.isEmpty() ? u"-"_s : QString::fromLatin1(bytes.toHex());
}

QString unhex(const QString &text)
{
    // "-" decodes to a null QString, which is why an untold window state reads as empty.
    return text == u"-"_s ? QString() : QString::fromUtf8(QByteArray::fromHex(text.toLatin1()));
}

// A hard link keeps the name in the process's executable link, where a symbolic link
// would show the fake tool's own name; a copy does the same across file systems.
void place(const QString &from, const QString &to)
{
    // The target is removed first because link() fails when the target name already exists.
    QFile::remove(to);
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    if (!QFile::copy(from, to))
        throw std::runtime_error((u"cannot place "_s + to).toStdString());
    QFile::setPermissions(to, QFile::permissions(from));
}

} // namespace

FakeTool::FakeTool(const QString &folder, const QString &exeName)
    : m_path(QDir(folder).filePath(exeName))
{
    QDir().mkpath(folder);
    place(QStringLiteral(RQ_FAKE_TOOL), m_path);
    // Clearing both files means the script starts empty and runs() lists only runs made after this
    // constructor.
    QFile::remove(m_path + u".fake"_s);
    QFile::remove(m_path + u".runs"_s);
}

FakeTool::~FakeTool()
{
    const QList<Run> started = runs();
    // Only processes that carry this name and appear in .runs are killed, and the destructor does
    // not wait for them to disappear.
    for (const ProcessInfo &info : processesNamed(exeName())) {
        if (std::any_of(started.cbegin(), started.cend(),
                        [&](const Run &run) { return run.pid == info.pid; }))
            ::kill(pid_t(info.pid), SIGKILL);
    }
}

QString FakeTool::exeName() const
{
    return QFileInfo(m_path).fileName();
}

FakeTool &FakeTool::step(const char *word, const QStringList &fields)
{
    QString line = QString::fromLatin1(word);
    for (const QString &field : fields)
        line += u' ' + hex(field);
    QFile script(m_path + u".fake"_s);
    // Append mode lets calls chain, each adding one line after the previous ones; any open or
    // write failure throws.
    if (!script.open(QIODevice::Append) || script.write((line + u'\n').toUtf8()) < 0)
        throw std::runtime_error("cannot write the fake tool's script");
    return *this;
}

FakeTool &FakeTool::print(const QString &line)
{
    return step("print", {line});
}
FakeTool &FakeTool::printError(const QString &line)
{
    return step("printerr", {line});
}
FakeTool &FakeTool::writeBytes(const QByteArray &bytes)
{
    QFile script(m_path + u".fake"_s);
    // The bytes are hexed directly, with no "-" for an empty array, so empty bytes give the line
    // "bytes " and the program writes nothing.
    if (!script.open(QIODevice::Append) || script.write("bytes " + bytes.toHex() + '\n') < 0)
        throw std::runtime_error("cannot write the fake tool's script");
    return *this;
}
FakeTool &FakeTool::sleep(int ms)
{
    return step("sleep", {QString::number(ms)});
}
FakeTool &FakeTool::waitForFile(const QString &path, int timeoutMs)
{
    return step("waitfile", {path, QString::number(timeoutMs)});
}
FakeTool &FakeTool::touch(const QString &path)
{
    return step("touch", {path});
}
FakeTool &FakeTool::startChild(const QString &program, const QStringList &arguments)
{
    // The program is the first field, and the fake tool hands the whole field list to posix_spawn
    // as argv.
    return step("child", QStringList{program} + arguments);
}
FakeTool &FakeTool::run(const QString &program, const QStringList &arguments)
{
    return step("run", QStringList{program} + arguments);
}
FakeTool &FakeTool::ignoreTerminate()
{
    return step("ignoreterm", {});
}
FakeTool &FakeTool::exitWith(int code)
{
    return step("exit", {QString::number(code)});
}
FakeTool &FakeTool::raise(int signal)
{
    return step("signal", {QString::number(signal)});
}

QList<FakeTool::Run> FakeTool::runs() const
{
    QList<Run> result;
    QFile file(m_path + u".runs"_s);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
        // The first three fields are pid, working folder and window state, and the arguments
        // follow; a line with fewer fields is skipped.
        if (fields.size() < 3)
            continue;
        // The pid field is the hex of the pid's decimal text, so decoding it and then calling
        // toLongLong yields the number.
        Run run{unhex(fields[0]).toLongLong(), unhex(fields[1]), unhex(fields[2]), {}};
        for (const QString &field : fields.mid(3))
            run.arguments.append(unhex(field));
        result.append(run);
    }
    return result;
}

qint64 FakeTool::waitForStart(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QList<Run> started = runs();
        if (!started.isEmpty())
            return started.front().pid;
        if (deadline.hasExpired())
            return 0;
        QThread::msleep(5);
    }
}

QString installSystemTools(const TestWorld &world)
{
    const QString system32 = world.windowsFolder() + u"/system32"_s;
    QDir().mkpath(system32);
    // place() throws for the first tool it cannot link or copy, which leaves the earlier ones in
    // place.
    for (const QString &tool :
         {u"taskkill.exe"_s, u"diskpart.exe"_s, u"pnputil.exe"_s, u"rq-batch"_s, u"rq-devices"_s})
        place(QDir(QStringLiteral(RQ_TOOLS_DIR)).filePath(tool), QDir(system32).filePath(tool));
    return system32;
}

bool isRunning(qint64 pid)
{
    // Each call takes a fresh snapshot of the process list, so a pid that has been reused by
    // another process also counts as running.
    for (const ProcessInfo &info : processSnapshot()) {
        if (info.pid == pid)
            return true;
    }
    return false;
}

bool waitUntilGone(qint64 pid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // A pid that is already gone returns true at once, without sleeping.
    while (isRunning(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace rq::test
