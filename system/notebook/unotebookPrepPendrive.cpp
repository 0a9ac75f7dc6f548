#include "system/notebook/unotebookPrepPendrive.h"

#include "platform/volumes.h"
#include "shared/UWMI.h"
#include "system/controller/uVxUtil.h"
#include "system/notebook/core/stickpreparation.h"
#include "system/notebook/uNoteBookPreparaPendrive.h"
#include "system/startup/forms.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The disk that holds the volume of `letter` now; empty when no volume has it.
QString diskOf(const QString &letter)
{
    try {
        return rq::volumes::select(letter).disk;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

TnotebookPrepPendrive::TnotebookPrepPendrive(bool CreateSuspended, TNoteBookPreparaPendrive *page)
    : WorkerThread(page)
    , m_page(page)
    , m_api(page->forms().UAPI)
    , m_clock(*page->forms().clock)
    , m_execPath(m_api->ExecPath())
    , m_drive(m_api->notebookDriveNoPoint)
{
    if (!CreateSuspended)
        start();
}

TnotebookPrepPendrive::~TnotebookPrepPendrive() = default;

void TnotebookPrepPendrive::PreparaPendrive()
{
    // The management service needs no per-thread set-up here: the thread's own TWMI is all
    // it takes.
    bool result = false;
    try {
        result = preparation();
    } catch (const std::exception &) {
        result = false;
    }
    FWMI.reset();
    TNoteBookPreparaPendrive *page = m_page;
    handOver([page, result] { page->ReturnFromThread(result); });
}

bool TnotebookPrepPendrive::preparation()
{
    // Noted before the first pass wipes it: the stick that P: must be on afterwards.
    const QString chosenDisk = diskOf(m_drive);
    const quint32 firstPass = runDiskpart(rq::core::FirstPassScript(m_drive));
    m_clock.sleep(rq::core::PreparationPauseMs);
    if (stopRequested() || !rq::core::FirstPassProven(firstPass, chosenDisk, diskOf(u"P"_s)))
        return false;
    runDiskpart(rq::core::SecondPassScript());
    return CheckPartitions();
}

quint32 TnotebookPrepPendrive::runDiskpart(const QString &script)
{
    // A script that could not be written may still hold an earlier run's volume.
    if (!m_api->CriaBatNoSlash(m_execPath + rq::core::kDiskPartScript, script) ||
        !m_api->CriaBatNoSlash(m_execPath + rq::core::kDiskPartBatch, rq::core::kDiskPartBatchLine))
        return 1;
    return m_api->ExecuteAndWait(m_execPath + rq::core::kDiskPartBatch, QString(), m_execPath, true);
}

bool TnotebookPrepPendrive::CheckPartitions()
{
    PIntegrit = false;
    OIntegrit = false;
    rq::core::PartitionCheck check;
    try {
        FWMI = std::make_unique<TWMI>();
        auto query = FWMI->CreateQuery(u"SELECT Name,FileSystem FROM Win32_LogicalDisk Where DriveType=2"_s);
        while (query->Next()) {
            const rq::WmiObject &row = query->WbemObject();
            check.add(row.property(u"Name"_s).toString(), row.property(u"FileSystem"_s).toString());
        }
    } catch (const std::exception &) {
        // a service that does not answer finds nothing
    }
    PIntegrit = check.PIntegrit;
    OIntegrit = check.OIntegrit;
    return check.ok();
}
