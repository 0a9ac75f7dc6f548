// The maker's reply to ReturnUpdate and the local update list "Softwareupdate.qel":
// both come from outside (the server, or a file the user's folder holds), and both are
// read line by line with one field rule. Besides not crashing, an entry written back
// with updateListLine must read as the same entry, or the self-updater would install
// other archives than the assistant chose.

#include "fuzz/support/fuzzing.h"
#include "platform/errors.h"
#include "shared/updatelist.h"
#include "system/selfupdate/core/updatecheck.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rq::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString replyFile = rq::fuzz::writeInput(u"RaverizivaQuelmora"_s, data, size);
    QList<rq::updates::UpdateListEntry> entries;
    try {
        // What the assistant does with the reply: every line that names something must
        // carry a whole number as its version, and the newer ones go to the list.
        for (const QString &line : rq::updates::readListLines(replyFile)) {
            const QStringList fields = rq::updates::listFields(line);
            if (fields.size() != rq::updates::ListFieldCount)
                rq::fuzz::broken("a line without its four fields", line);
            const std::optional<int> version = rq::core::WholeNumber(fields[1]);
            if (version)
                rq::core::IsNewerArchive(*version, rq::core::WholeNumber(fields[3]), 10);
            rq::updates::versionValueName(fields[0]);
            rq::updates::isBareFileName(fields[0]);
        }
        entries = rq::updates::readUpdateList(replyFile);
    } catch (const rq::Error &) {
        return 0;
    }

    QByteArray list;
    for (const rq::updates::UpdateListEntry &entry : entries)
        list += rq::updates::updateListLine(entry).toLocal8Bit();
    const QString listFile = rq::fuzz::writeInput(u"Softwareupdate.qel"_s,
                                                  reinterpret_cast<const std::uint8_t *>(list.constData()),
                                                  std::size_t(list.size()));
    const QList<rq::updates::UpdateListEntry> again = rq::updates::readUpdateList(listFile);
    if (again != entries)
        rq::fuzz::broken("the update list does not read back as written", QString::fromLocal8Bit(list));
    return 0;
}
