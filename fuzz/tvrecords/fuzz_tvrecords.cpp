// The TV records of the web service's UpdateDbTvs reply, which replace the TV models of
// the local catalogue. Besides not crashing, no field holds a separator of the reply, and
// test mode stores every record that the normal mode stores, in the same order, up to
// the record where test mode stopped: it reads the fields up to the id of every record,
// so it stops at a short one that the normal mode passes over unread.

#include "fuzz/support/fuzzing.h"
#include "system/tv/core/tvcatalogue.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool holdsSeparator(const rq::core::TvModel &m)
{
    for (const QString *field : {&m.radical, &m.name, &m.pictureUrl, &m.minStickGb, &m.firmwareUrl,
                                 &m.forcedSteps, &m.menuSteps, &m.md5, &m.id}) {
        if (field->contains(u'#') || field->contains(u'$'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rq::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The reply reaches the reader as the text of the SOAP message's return element.
    const QString reply = QString::fromUtf8(rq::fuzz::bytes(data, size));
    const rq::core::TvRecords all = rq::core::readTvRecords(reply, true);
    const rq::core::TvRecords whole = rq::core::readTvRecords(reply, false);
    for (const rq::core::TvRecords *read : {&all, &whole}) {
        for (const rq::core::TvModel &model : read->models) {
            if (holdsSeparator(model))
                rq::fuzz::broken("a field that holds a separator", model.id);
        }
    }

    // Test mode stored each record it read, so the records it read are the first ones.
    rq::core::TvRecords published = whole;
    if (all.failed) {
        const QStringList records = reply.split(u'#').mid(0, all.models.size());
        published = rq::core::readTvRecords(records.isEmpty() ? QString() : records.join(u'#') + u'#', false);
        if (published.failed || published.models != whole.models.mid(0, published.models.size()))
            rq::fuzz::broken("the published records read before test mode stopped differ");
    }

    qsizetype at = 0;
    for (const rq::core::TvModel &model : published.models) {
        while (at < all.models.size() && all.models[at] != model)
            ++at;
        if (at == all.models.size())
            rq::fuzz::broken("a published record that test mode does not store", model.id);
        ++at;
    }
    return 0;
}
