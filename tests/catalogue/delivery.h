#pragma once

#include "system/catalogue/core/udm.h"
#include "tests/support/testworld.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace rq::test {

// What the build delivers: the two databases and the demo files.
inline QString deliveryDir()
{
    return qEnvironmentVariable("RQ_BUILD_DIR") + QStringLiteral("/catalogue/");
}

// The delivered databases copied into the world's per-user data folder, as the
// installer leaves them; the folder, with its closing separator.
inline QString installDatabases(const TestWorld &world)
{
    const QString dataDir = world.localAppData() + QStringLiteral("/RaverizivaQuelmora/");
    QDir().mkpath(dataDir);
    for (const QString &name : {Tdm::CatalogueFileName, Tdm::ReportFileName}) {
        const bool copied = QFile::copy(deliveryDir() + name, dataDir + name);
        EXPECT_TRUE(copied) << "no delivered " << name.toStdString();
        QFile(dataDir + name).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return dataDir;
}

} // namespace rq::test
