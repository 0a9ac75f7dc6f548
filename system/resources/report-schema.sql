-- The run report "Zedividrel.qel" as it is delivered: one empty table, one row per run.
-- The texts have no size limit: the report cuts some values to 200 characters and
-- others not at all, and a value refused here would cost the run its whole row.

CREATE TABLE systemlog (
    id                    INTEGER PRIMARY KEY AUTOINCREMENT,
    macadress             TEXT,
    pcname                TEXT,
    windowsuser           TEXT,
    externalipv4          TEXT,
    operationsystem       TEXT,
    cpu                   TEXT,
    memory_capacity       TEXT,
    memory_free           TEXT,
    disk_capacity         TEXT,
    disk_free             TEXT,
    city                  TEXT,
    state                 TEXT,
    systemversion         TEXT,
    protocol              TEXT,
    productid             TEXT,
    chipset               TEXT,
    idlastuserinteraction TEXT,
    idsystemstatus        TEXT,
    systemtotaltime       TEXT,
    firmwaredownloadtime  TEXT,
    downloadsize          TEXT,
    useractions           TEXT,
    alreadySent           TEXT,
    ProductName           TEXT,
    cd_cpf                TEXT,
    cd_nome               TEXT,
    cd_telefone           TEXT,
    cd_email              TEXT,
    -- rows that the upload has not sent yet read "N"; the insert never names it
    LogEnviadoServer      TEXT NOT NULL DEFAULT 'N'
);
