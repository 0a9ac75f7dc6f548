/*
 * Registers the cipher key, gives each dataset its starting statement, builds connection strings,
 * and runs single statements through the one shared `adocommand`.
 */
#include "system/catalogue/core/udm.h"

#include "rq_settings.h"

using namespace Qt::Literals::StringLiterals;

Tdm::Tdm(QObject *parent)
    : QObject(parent)
{
    setObjectName(u"dm"_s);
    // The delivered databases open with the key the build worked out for them, without
    // the password's slow derivation at every connection.
    rq::db::rememberCipherKey(
        QString::fromLatin1(rq::settings::databasePassword),
        {QByteArray::fromHex(rq::settings::databaseSalt), QByteArray::fromHex(rq::settings::databaseKey)});
    // Until another statement is set, `devices` lists every row of every type.
    devices.SetSQL(u"Select * from Devices order by description"_s);
    // The inner join keeps only auxiliary rows whose device is in the catalogue.
    downloadaux.SetSQL(u"Select da.* from devices_aux as da\r\n"
                       u"inner join devices as d\r\n"
                       u"on da.deviceId=d.id"_s);
    radical.SetSQL(u"select * from devicesRadical"_s);
    systemlog.SetSQL(u"select * from systemlog"_s);
}

Tdm::~Tdm() = default;

QString Tdm::ConnectionString(const QString &dataDir, const QString &fileName)
{
    return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + dataDir + fileName +
           u";Mode=Share Deny None;Persist Security Info=False;Jet OLEDB:Database Password="_s +
           QLatin1StringView(rq::settings::databasePassword) + u';';
}

bool Tdm::Command(const QString &sql, const QVariantList &parameters)
{
    try {
        // The command text is replaced on every call, so each call runs only its own statement.
        adocommand.SetCommandText(sql);
        adocommand.Execute(parameters);
        return true;
    } catch (...) {
        return false;
    }
}
