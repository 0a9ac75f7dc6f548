#pragma once

#include "platform/dataset.h"

#include <QObject>
#include <QString>
#include <QVariantList>

// The data module: the two local databases and the datasets that the screens, the
// controller and the run report share. It opens nothing by itself: the controller sets
// both connection strings (ConnectionString) and opens the catalogue, then the report,
// then `radical`; every other dataset is opened by its first user.
//
// The connections never prompt for a login, and the catalogue is shared with other
// readers ("Mode=Share Deny None" of its connection string). Each dataset declares its
// columns as persistent fields named after the dataset and the column, so a delivered
// database that lacks a column fails when the dataset is opened.
class Tdm : public QObject
{
    Q_OBJECT
  public:
    explicit Tdm(QObject *parent = nullptr);
    ~Tdm() override;

    static inline const QString CatalogueFileName = QStringLiteral("Zedivid.qel");
    static inline const QString ReportFileName = QStringLiteral("Zedividrel.qel");

    // The connection string of `fileName` in the per-user data folder `dataDir` (which
    // ends with its separator), with the database password of the build. Hand it only
    // to a connection: it holds the password.
    static QString ConnectionString(const QString &dataDir, const QString &fileName);

    // Runs one statement on the catalogue with `parameters` bound in order. True when
    // it ran; any failure gives false and goes no further.
    bool Command(const QString &sql, const QVariantList &parameters);

    rq::db::Connection adoConnBase; // the catalogue
    rq::db::Connection adoLogConn;  // the run report

    rq::db::Query devices{adoConnBase, QStringLiteral("devices")};
    rq::db::Field devicesid{devices, QStringLiteral("id")};
    rq::db::Field devicesmasterModelId{devices, QStringLiteral("masterModelId")};
    rq::db::Field devicesdescription{devices, QStringLiteral("description")};
    rq::db::Field devicesurl_firmware{devices, QStringLiteral("url_firmware")};
    rq::db::Field devicesdeviceSku{devices, QStringLiteral("deviceSku")};
    rq::db::Field devicesurl_picture{devices, QStringLiteral("url_picture")};
    rq::db::Field devicesbin_firmware{devices, QStringLiteral("bin_firmware")};
    rq::db::Field deviceschipsetId{devices, QStringLiteral("chipsetId")};
    rq::db::Field devicesRewriter_Instruction{devices, QStringLiteral("Rewriter_Instruction")};
    rq::db::Field devicessystemType{devices, QStringLiteral("systemType")};
    rq::db::Field devicesmd5{devices, QStringLiteral("md5")};
    rq::db::Field devicestv_desc_menu{devices, QStringLiteral("tv_desc_menu")};
    rq::db::Field devicestv_desc_forcada{devices, QStringLiteral("tv_desc_forcada")};
    rq::db::Field devicesTminpendrive{devices, QStringLiteral("Tminpendrive")};

    rq::db::Query downloadaux{adoConnBase, QStringLiteral("downloadaux")};
    rq::db::Field downloadauxid{downloadaux, QStringLiteral("id")};
    rq::db::Field downloadauxdeviceId{downloadaux, QStringLiteral("deviceId")};
    rq::db::Field downloadauxurl_firmware{downloadaux, QStringLiteral("url_firmware")};
    rq::db::Field downloadauxmd5{downloadaux, QStringLiteral("md5")};

    rq::db::Query radical{adoConnBase, QStringLiteral("radical")};
    rq::db::Field radicalradical{radical, QStringLiteral("radical")};
    rq::db::Field radicalIddevice{radical, QStringLiteral("Iddevice")};

    rq::db::Query systemlog{adoLogConn, QStringLiteral("systemlog")};
    rq::db::Field systemlogid{systemlog, QStringLiteral("id")};
    rq::db::Field systemlogmacadress{systemlog, QStringLiteral("macadress")};
    rq::db::Field systemlogpcname{systemlog, QStringLiteral("pcname")};
    rq::db::Field systemlogwindowsuser{systemlog, QStringLiteral("windowsuser")};
    rq::db::Field systemlogexternalipv4{systemlog, QStringLiteral("externalipv4")};
    rq::db::Field systemlogoperationsystem{systemlog, QStringLiteral("operationsystem")};
    rq::db::Field systemlogcpu{systemlog, QStringLiteral("cpu")};
    rq::db::Field systemlogmemory_capacity{systemlog, QStringLiteral("memory_capacity")};
    rq::db::Field systemlogmemory_free{systemlog, QStringLiteral("memory_free")};
    rq::db::Field systemlogdisk_capacity{systemlog, QStringLiteral("disk_capacity")};
    rq::db::Field systemlogdisk_free{systemlog, QStringLiteral("disk_free")};
    rq::db::Field systemlogcity{systemlog, QStringLiteral("city")};
    rq::db::Field systemlogstate{systemlog, QStringLiteral("state")};
    rq::db::Field systemlogsystemversion{systemlog, QStringLiteral("systemversion")};
    rq::db::Field systemlogprotocol{systemlog, QStringLiteral("protocol")};
    rq::db::Field systemlogproductid{systemlog, QStringLiteral("productid")};
    rq::db::Field systemlogchipset{systemlog, QStringLiteral("chipset")};
    rq::db::Field systemlogidlastuserinteraction{systemlog, QStringLiteral("idlastuserinteraction")};
    rq::db::Field systemlogidsystemstatus{systemlog, QStringLiteral("idsystemstatus")};
    rq::db::Field systemlogsystemtotaltime{systemlog, QStringLiteral("systemtotaltime")};
    rq::db::Field systemlogfirmwaredownloadtime{systemlog, QStringLiteral("firmwaredownloadtime")};
    rq::db::Field systemlogdownloadsize{systemlog, QStringLiteral("downloadsize")};
    rq::db::Field systemloguseractions{systemlog, QStringLiteral("useractions")};
    rq::db::Field systemlogalreadySent{systemlog, QStringLiteral("alreadySent")};
    rq::db::Field systemlogProductName{systemlog, QStringLiteral("ProductName")};
    rq::db::Field systemlogcd_cpf{systemlog, QStringLiteral("cd_cpf")};
    rq::db::Field systemlogcd_nome{systemlog, QStringLiteral("cd_nome")};
    rq::db::Field systemlogcd_telefone{systemlog, QStringLiteral("cd_telefone")};
    rq::db::Field systemlogcd_email{systemlog, QStringLiteral("cd_email")};
    rq::db::Field systemlogLogEnviadoServer{systemlog, QStringLiteral("LogEnviadoServer")};

    rq::db::Command adocommand{adoConnBase}; // used only by Command
};
