#pragma once

#include <QList>
#include <QString>

class Tdm;

// The TV models of the local catalogue, replaced at every TV refresh by the list the
// maker's web service returns: what its reply holds and how it is stored.
namespace rq::core {

// The reply that stands for a call that failed.
inline const QString TvRefreshFailed = QStringLiteral("0");

// The question after a failed call and after a record that could not be read.
inline const QString TvRefreshQuestion =
    QStringLiteral("Atenção, não foi possível atualizar, gostaria de continuar assim mesmo ?");

// One record of the reply that is to be stored, by what its fields mean.
struct TvModel
{
    QString radical;     // 0: the last five characters of the TV's serial number
    QString name;        // 1
    QString pictureUrl;  // 2
    QString minStickGb;  // 5: two characters
    QString firmwareUrl; // 7
    QString forcedSteps; // 9: the forced update
    QString menuSteps;   // 11: the update through the TV's menu
    QString md5;         // 12
    QString id;          // 13: a whole number above 999

    bool operator==(const TvModel &) const = default;
};

struct TvRecords
{
    QList<TvModel> models; // to be stored, in the order of the reply
    // Reading stopped at a record that lacks a field it needs: no publication flag, or a
    // record to be stored that ends before its id. The records before it are in `models`.
    bool failed = false;

    // Whether the models of the earlier refresh give way to these: a reply read to its
    // end does, even one without a model, and so do the models read before a broken
    // record; a reply that breaks before it gives any model leaves the earlier ones.
    bool replacesModels() const { return !failed || !models.isEmpty(); }
};

// Reads the reply: records each followed by "#" (text after the last "#" is no record),
// fields separated by "$". A record is stored when it is published (its field 6 is
// exactly "P") or, in test mode, whatever it says; any other is passed over unread.
TvRecords readTvRecords(const QString &reply, bool testMode);

// Deletes the models of the earlier refreshes, every row above id 999, and stores
// `models` in their place (storeTvModel), all in one transaction: a catalogue never
// holds half a refresh, nor none after a refresh that could not finish. Raises
// rq::db::DatabaseError, and then the catalogue is as it was.
void replaceRefreshedTvs(Tdm &dm, const QList<TvModel> &models);

// Inserts the model's master model, then its device row. An insert that the catalogue
// refuses (an id that is no whole number, a text longer than its column) is passed over
// without a word; the other still goes in. True for each that went in.
struct TvStored
{
    bool masterModel = false;
    bool device = false;
};
TvStored storeTvModel(Tdm &dm, const TvModel &model);

} // namespace rq::core
