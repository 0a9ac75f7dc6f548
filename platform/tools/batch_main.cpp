// rq-batch <file>
//
// Runs a batch file of the kind the assistant writes: every line that is not blank is
// one program with its arguments, split as Windows splits a command line, the program
// found as a start by name finds it. Nothing on a line is interpreted beyond that:
// "&", "|", "<", ">", "^" and "%" are plain characters, so text that came from a file
// name can never become a second command or a redirection. A line that asks cmd for
// more than starting a program (one of its own commands, a label, "@") is refused, and
// then nothing of the file runs.
//
// Exit code: that of the last line's program; 127 for the last line when its program
// was not found, 126 when it was found but could not be started; 2 when the file was
// refused, 1 when it could not be read.
#include "platform/process.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Command
{
    int line = 0;
    QStringList words;
};

void say(const QString &text)
{
    std::fprintf(stderr, "rq-batch: %s\n", text.toLocal8Bit().constData());
}

// cmd reads its own commands even when a dot, colon or bracket follows at once
// ("echo.", "cd\").
bool isCmdCommand(const QString &word)
{
    static const QStringList commands = {
        u"assoc"_s,  u"break"_s, u"call"_s,  u"cd"_s,     u"chdir"_s, u"cls"_s,      u"color"_s,
        u"copy"_s,   u"date"_s,  u"del"_s,   u"dir"_s,    u"echo"_s,  u"endlocal"_s, u"erase"_s,
        u"exit"_s,   u"for"_s,   u"ftype"_s, u"goto"_s,   u"if"_s,    u"md"_s,       u"mkdir"_s,
        u"mklink"_s, u"move"_s,  u"path"_s,  u"pause"_s,  u"popd"_s,  u"prompt"_s,   u"pushd"_s,
        u"rd"_s,     u"rem"_s,   u"ren"_s,   u"rename"_s, u"rmdir"_s, u"set"_s,      u"setlocal"_s,
        u"shift"_s,  u"start"_s, u"time"_s,  u"title"_s,  u"type"_s,  u"ver"_s,      u"verify"_s,
        u"vol"_s};
    for (const QString &command : commands) {
        if (word.startsWith(command, Qt::CaseInsensitive) &&
            (word.size() == command.size() || u".:(/\\=,;+[]"_s.contains(word[command.size()])))
            return true;
    }
    return false;
}

QString refusal(const QString &line, const QStringList &words)
{
    const QString text = line.trimmed();
    if (text.startsWith(u'@'))
        return u"lines beginning with \"@\" are not supported"_s;
    if (text.startsWith(u':'))
        return u"labels are not supported"_s;
    if (isCmdCommand(words.value(0)))
        return u"\"%1\" is a command of cmd, not a program"_s.arg(words.value(0));
    return {};
}

bool isBatchFile(const QString &path)
{
    return path.endsWith(u".bat"_s, Qt::CaseInsensitive) || path.endsWith(u".cmd"_s, Qt::CaseInsensitive);
}

int run(const Command &command, bool hidden)
{
    const QString &name = command.words.front();
    const QString program = rq::findProgram(name);
    if (program.isEmpty()) {
        say(u"line %1: \"%2\" is not a program that can be found."_s.arg(command.line).arg(name));
        return 127;
    }
    if (isBatchFile(program)) {
        say(u"line %1: starting another batch file (%2) is not supported."_s.arg(command.line).arg(name));
        return 126;
    }
    rq::Process process =
        rq::Process::start(rq::StartInfo::withArguments(program, command.words.mid(1), {}, hidden));
    if (!process.started()) {
        say(u"line %1: %2"_s.arg(command.line).arg(process.startError()));
        return 126;
    }
    return int(process.waitForExit());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        say(u"usage: rq-batch <file> (a batch file takes no parameters here)"_s);
        return 1;
    }
    const QString fileName = QFile::decodeName(argv[1]);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        say(u"%1: %2"_s.arg(fileName, file.errorString()));
        return 1;
    }

    QList<Command> commands;
    int number = 0;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        ++number;
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList words = rq::splitCommandLine(line);
        const QString why = refusal(line, words);
        if (!why.isEmpty()) {
            say(u"%1, line %2: %3; nothing was run."_s.arg(fileName).arg(number).arg(why));
            return 2;
        }
        commands.append({number, words});
    }

    const bool hidden = qgetenv(rq::WindowStateVariable) == "hidden";
    int code = 0;
    for (const Command &command : std::as_const(commands))
        code = run(command, hidden);
    return code;
}
