#pragma once

#include "system/gui/workerthread.h"

#include <QString>

#include <memory>

class TNoteBookPreparaPendrive;
class TUAPI;
class TWMI;

namespace rq {
class Clock;
}

// The worker of the partitioning page: two runs of the disk tool on the chosen stick, a
// pause, and a look at the result, which it hands to the page.
class TnotebookPrepPendrive : public rq::gui::WorkerThread
{
    Q_OBJECT
  public:
    // Starts at once unless CreateSuspended; the chosen drive and the program folder are
    // taken from the controller now.
    TnotebookPrepPendrive(bool CreateSuspended, TNoteBookPreparaPendrive *page);
    ~TnotebookPrepPendrive() override;

    bool PIntegrit = false; // P: is there with a file system
    bool OIntegrit = false; // O: too

  protected:
    void Execute() override { PreparaPendrive(); }

  private:
    void PreparaPendrive();
    bool preparation();
    // Writes the script and its batch file into the program folder and runs the batch
    // file until it ends; its exit code.
    quint32 runDiskpart(const QString &script);
    bool CheckPartitions();

    TNoteBookPreparaPendrive *m_page;
    TUAPI *m_api;
    rq::Clock &m_clock;
    QString m_execPath;
    QString m_drive;
    std::unique_ptr<TWMI> FWMI; // made by the partition check, freed with the thread
};
