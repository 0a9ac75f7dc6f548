#pragma once

#include "tests/support/fakeprocess.h"
#include "tests/support/rar4writer.h"
#include "tests/support/testworld.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <ostream>

void PrintTo(const QString &text, std::ostream *os);

namespace rq::test {

// A machine on which the assistant has handed over to the self-updater: its program
// and data folders, a work folder named after the machine's serial number, and the
// update list and archives that the assistant left there.
class UpdaterWorld
{
  public:
    UpdaterWorld();

    TestWorld world;
    const QString serial = QStringLiteral("00331-10000-00001-AA520");

    QString programFolder() const; // ends with '/'
    QString dataFolder() const;
    QString workFolder() const;

    // The update list as the assistant wrote it.
    void writeList(const QByteArray &text) const;
    // An archive in the work folder; returns its path.
    QString writeArchive(const QString &name, const Rar4Writer &writer) const;
    // An archive holding one file.
    QString writeArchive(const QString &name, const QByteArray &file, const QByteArray &data) const;

    // The values under "UpdateVersions", by name.
    static QMap<QString, QString> recordedVersions();
    // Everything below `folder`, relative and sorted; folders end with '/'.
    static QStringList tree(const QString &folder);
    static QByteArray contents(const QString &file);

    // Starts `assistant` as the one that handed over and is still running: it ignores
    // requests to end and would run for twenty seconds. Its pid, 0 when it did not start.
    static qint64 startStubbornAssistant(FakeTool &assistant);
    // The runs of `assistant` once `count` of them have started (a real wait).
    static QList<FakeTool::Run> runsOnceStarted(const FakeTool &assistant, int count);
    // The assistant was started as the updater starts it: from the program folder,
    // shown, without arguments.
    void expectStartedFromTheProgramFolder(const FakeTool::Run &run) const;
};

} // namespace rq::test
