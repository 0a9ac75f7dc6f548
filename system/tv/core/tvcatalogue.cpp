/*
 * Turns the web service's TV list into models and writes them to the local catalogue.
 * readTvRecords picks the records to keep, replaceRefreshedTvs swaps the rows above id 999 for
 * them in one transaction, and storeTvModel inserts each model's master-model and device rows.
 */
#include "system/tv/core/tvcatalogue.h"

#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"

#include <QStringList>
#include <QVariantList>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

namespace {

constexpr int PublishedField = 6;
constexpr int IdField = 13;
constexpr int TvSystemType = 2;

// The catalogue's ids are 32-bit whole numbers: a text that is none cannot be stored.
std::optional<int> catalogueId(const QString &text)
{
    bool ok = false;
    // Only a text that reads as a 32-bit integer passes: "1234" gives 1234, while "12a" or
    // "3000000000" give nothing.
    const int id = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

} // namespace

TvRecords readTvRecords(const QString &reply, bool testMode)
{
    TvRecords result;
    QStringList records = reply.split(u'#');
    records.removeLast(); // what follows the last "#" is no record
    for (const QString &record : std::as_const(records)) {
        const QStringList f = record.split(u'$');
        // Field 6 must exist to decide publication; a shorter record ends the whole read, keeping
        // the models read so far.
        if (f.size() <= PublishedField) {
            result.failed = true;
            break;
        }
        // Unpublished records are skipped before the id check, so their length past field 6 never
        // matters.
        if (f.at(PublishedField) != u"P"_s && !testMode)
            continue;
        if (f.size() <= IdField) {
            result.failed = true;
            break;
        }
        // Fields 3, 4, 6, 8 and 10 are not kept.
        result.models.append(
            TvModel{f.at(0), f.at(1), f.at(2), f.at(5), f.at(7), f.at(9), f.at(11), f.at(12), f.at(IdField)});
    }
    return result;
}

void replaceRefreshedTvs(Tdm &dm, const QList<TvModel> &models)
{
    rq::db::Connection &catalogue = dm.adoConnBase;
    // begin immediate takes the write lock at once, so the deletes and the inserts run as one
    // unit.
    catalogue.Execute(u"begin immediate"_s);
    try {
        catalogue.Execute(u"delete from devices where id>999"_s);
        catalogue.Execute(u"delete from mastermodel where id>999"_s);
        for (const TvModel &model : models)
            storeTvModel(dm, model);
        catalogue.Execute(u"commit"_s);
    } catch (...) {
        // Any exception, not only a database error, rolls the transaction back and is rethrown
        // unchanged.
        try {
            catalogue.Execute(u"rollback"_s);
        } catch (const rq::db::DatabaseError &) {
            // the engine has rolled back on its own already
        }
        throw;
    }
}

TvStored storeTvModel(Tdm &dm, const TvModel &model)
{
    // An id that is no whole number stores nothing, and both flags stay false.
    const std::optional<int> id = catalogueId(model.id);
    if (!id)
        return {};
    TvStored stored;
    stored.masterModel = dm.Command(u"insert into mastermodel (id, mastermodel, radical) values (?, ?, ?)"_s,
                                    {*id, model.name, model.radical});
    stored.device = dm.Command(
        u"insert into Devices (id, masterModelId, description, url_firmware, deviceSku, url_picture, "
        u"chipsetId, systemType, tv_desc_menu, tv_desc_forcada, Tminpendrive, md5) "
        u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {*id, *id, model.name, model.firmwareUrl, model.radical, model.pictureUrl, TvFamily, TvSystemType,
         model.menuSteps, model.forcedSteps, model.minStickGb, model.md5});
    return stored;
}

} // namespace rq::core
