/*
 * Runs a test in its own mount namespace by starting the test binary again under unshare, filtered
 * to the current test and marked with RQ_TEST_OWN_MOUNTS. The parent copies the child's result
 * into its own and always returns false, so the test body goes on only where inOwnMountNamespace()
 * returns true. The remaining helpers mount a tmpfs of a given size, remount it with a new size,
 * fill it so that only a set amount stays free, and read the free space.
 */
#include "tests/support/ownmounts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <string>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {
namespace {

constexpr char InsideVariable[] = "RQ_TEST_OWN_MOUNTS";

// Marks the running test skipped; GTEST_SKIP returns from a function without a result.
void skip(const std::string &why)
{
    GTEST_SKIP() << why;
}

} // namespace

bool inOwnMountNamespace()
{
    if (!qEnvironmentVariableIsEmpty(InsideVariable))
        return true;
    // current_test_info() is only set while a test is running, so this must be called from inside
    // a test body.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QStringList arguments{u"--mount"_s, u"--propagation"_s, u"private"_s};
    // Without root, the user namespace created by --map-root-user is what allows the later mount()
    // calls in the child.
    if (::geteuid() != 0)
        arguments.prepend(u"--map-root-user"_s);
    arguments << QCoreApplication::applicationFilePath()
              << u"--gtest_filter=%1.%2"_s.arg(QString::fromUtf8(test->test_suite_name()),
                                               QString::fromUtf8(test->name()));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(InsideVariable), u"1"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(u"unshare"_s, arguments);
    // Waited for without a limit of its own: ctest's limit of the test holds for both.
    if (!child.waitForFinished(-1)) {
        ADD_FAILURE() << "the test's child under unshare did not run";
        return false;
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A nonzero exit with no gtest banner means unshare itself failed, so the test is skipped here
    // instead of failing.
    if (child.exitCode() != 0 && !output.contains(u"[==========]"_s)) {
        skip("no mount namespace of its own here: " + output.toStdString());
        return false;
    }
    // A skip inside the child is passed on as a skip of the parent test.
    if (output.contains(u"[  SKIPPED ] 1 test"_s)) {
        skip(output.toStdString());
        return false;
    }
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();
    // The parent returns false even when the child passed, so the test body never runs outside the
    // namespace.
    return false;
}

bool mountSmallFileSystem(const QString &folder, qint64 bytes)
{
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes);
    // A failure here skips the test, since mounting needs the private namespace that
    // inOwnMountNamespace provides.
    if (::mount("none", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        skip("tmpfs cannot be mounted here");
        return false;
    }
    return true;
}

bool resizeSmallFileSystem(const QString &folder, qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    // A failed remount only returns false and does not skip the test.
    return ::mount("none", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT, options.constData()) ==
           0;
}

bool fillLeaving(const QString &folder, qint64 bytes)
{
    QFile filler(folder + u"/filler"_s);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    // Unbuffered 4096-byte writes go on until one comes up short, which is when the file system is
    // full.
    while (filler.write(block) == block.size()) {
    }
    // Shrinking the file by `bytes` frees that much space, and the size never goes below zero.
    // Append mode makes a second call add to the existing filler file.
    return filler.resize(std::max<qint64>(0, filler.size() - bytes));
}

bool mountFullFileSystem(const QString &folder)
{
    // This gives a 64 KiB tmpfs filled completely, because 0 means nothing is truncated
    // afterwards.
    return mountSmallFileSystem(folder, 64 * 1024) && fillLeaving(folder, 0);
}

qint64 freeBytes(const QString &folder)
{
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return -1;
    // f_bavail counts the blocks available without privilege and f_frsize is the block size; -1
    // means statvfs failed.
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

} // namespace rq::test
