// The ZIP layer on a damaged or hostile archive (a tool archive, a firmware, the TV and
// notebook sticks' files), extracted whole into a folder of its own, with and without
// the entries' folders. Besides not crashing or hanging, nothing may land outside the
// target folder.

#include "fuzz/support/fuzzing.h"
#include "platform/errors.h"
#include "platform/zip.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rq::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString archive = rq::fuzz::writeInput(u"input.zip"_s, data, size);
    const QString box = rq::fuzz::freshFolder(u"box"_s);
    const QString target = box + u"/in/target"_s;
    int last = -1;
    bool extracted = false;
    try {
        rq::zip::extractAll(
            archive, target, size % 2 == 0,
            [&](int percent) {
                if (percent < last || percent > 100)
                    rq::fuzz::broken("the archive's share went back or past 100", QString::number(percent));
                last = percent;
            },
            [](int percent) {
                if (percent < 0 || percent > 100)
                    rq::fuzz::broken("an entry's share out of 0 to 100", QString::number(percent));
            });
        extracted = true;
    } catch (const rq::Error &) {
    }
    if (extracted && last != 100)
        rq::fuzz::broken("a successful extraction that did not end with 100", QString::number(last));
    // The folders around the target hold nothing but the way to it, if even that (a
    // refused archive makes no target folder).
    const auto stray = [](const QString &folder, const QString &allowed) {
        QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(allowed);
        return names;
    };
    const QStringList outside = stray(box, u"in"_s) + stray(box + u"/in"_s, u"target"_s);
    if (!outside.isEmpty())
        rq::fuzz::broken("an entry landed outside the target folder", outside.join(u", "_s));
    return 0;
}
