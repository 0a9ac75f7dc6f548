-- The model catalogue "Zedivid.qel" as it is delivered. The checks keep the text sizes
-- that the assistant declares for each column, so a value that does not fit (a
-- three-character Tminpendrive) is refused instead of stored; an id that is no whole
-- number is refused by the key itself. The models' names sort and compare without
-- regard to case or accents, as the lists show them: the collation is the connection
-- layer's own (platform/dataset.h), and every program that opens the file has it.

CREATE TABLE Devices (
    id                   INTEGER PRIMARY KEY,
    masterModelId        INTEGER,
    description          TEXT COLLATE NOCASE_NOACCENT CHECK (length(description) <= 100),
    url_firmware         TEXT CHECK (length(url_firmware) <= 250),
    deviceSku            TEXT CHECK (length(deviceSku) <= 50),
    url_picture          TEXT CHECK (length(url_picture) <= 250),
    bin_firmware         TEXT CHECK (length(bin_firmware) <= 50),
    chipsetId            INTEGER,
    Rewriter_Instruction TEXT CHECK (length(Rewriter_Instruction) <= 250),
    systemType           INTEGER,
    md5                  TEXT CHECK (length(md5) <= 50),
    tv_desc_menu         TEXT,
    tv_desc_forcada      TEXT,
    Tminpendrive         TEXT CHECK (length(Tminpendrive) <= 2)
);

CREATE TABLE devices_aux (
    id           INTEGER PRIMARY KEY,
    deviceId     INTEGER,
    url_firmware TEXT CHECK (length(url_firmware) <= 250),
    md5          TEXT CHECK (length(md5) <= 50)
);

CREATE TABLE devicesRadical (
    radical  TEXT CHECK (length(radical) <= 255),
    Iddevice INTEGER
);

CREATE TABLE mastermodel (
    id          INTEGER PRIMARY KEY,
    mastermodel TEXT,
    radical     TEXT
);
