#pragma once

#include <QString>

// The rules by which the wizard turns a chosen catalogue row into what the rest of the
// run works with; none of them needs a screen.
namespace rq::core {

// The statement the device-type page gives the catalogue query `devices` for a device
// type (0 phone, 1 tablet, 2 TV, 3 notebook). Rows of master model 999 stay out of the
// phone and tablet lists; the TV and notebook lists take every row of their type.
QString devicesSqlOfType(int systemType);

// The report's chipset text of a device family; a family without one (the feature
// phones, and any unknown number) keeps `current`.
QString chipsetText(int chipsetId, const QString &current);

// The folder a firmware file is unpacked into: `isoDir` followed by the file's name
// without its extension (the text from the name's last dot, removed wherever it occurs
// in the name). A name without a dot is taken whole. Only the name is touched, so a
// folder that happens to hold the same text stays where it is.
QString firmwareFolder(const QString &isoDir, const QString &fileName);

// What a serial-number suffix lookup compares: the last five characters of `typed`,
// all of it when shorter.
QString radicalSuffix(const QString &typed);

} // namespace rq::core
