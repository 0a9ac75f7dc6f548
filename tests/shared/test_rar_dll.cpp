// Binding the library: finding it, refusing an incomplete one, warning about an old
// one; and the file helpers of RAR_DLL.
#include "tests/shared/rarfixture.h"

#include "platform/dynlib.h"
#include "platform/errors.h"
#include "platform/messagebox.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// One message box as the recorder saw it: the title, text and icon that were handed to the
// handler.
struct Box
{
    QString title, text;
    rq::MessageIcon icon;
};

// Collects the message boxes shown while it lives.
class BoxRecorder
{
  public:
    // Installs a handler that appends each box to boxes and keeps the handler it replaced in
    // m_previous. The lambda captures this, so the recorder must live at a fixed address for as
    // long as the handler is installed.
    BoxRecorder()
        : m_previous(rq::setMessageBoxHandler(
              [this](const QString &title, const QString &text, rq::MessageIcon icon) {
                  boxes.append({title, text, icon});
              }))
    {
    }
    // Puts back the handler that was there before, so boxes shown later never reach a lambda whose
    // recorder is gone.
    ~BoxRecorder() { rq::setMessageBoxHandler(std::move(m_previous)); }
    QList<Box> boxes;

  private:
    rq::MessageBoxHandler m_previous;
};

} // namespace

// Checks that the default name resolves without a path and that loading is lazy. GetDllVersion is
// the call that loads the library here, and a library of the current version shows no box.
TEST_F(RarTest, TheDefaultLibraryIsFoundBesideTheProgram)
{
    BoxRecorder recorder;
    TRAR rar;
    EXPECT_EQ(rar.Version(), u"1.2"_s);
    EXPECT_EQ(rar.DllName(), u"libunrar.so"_s);
    EXPECT_FALSE(rar.isDLLLoaded()); // nothing is loaded before it is needed
    EXPECT_EQ(rar.GetDllVersion(), RAR_DLL_VERSION);
    EXPECT_TRUE(rar.isDLLLoaded());
    EXPECT_TRUE(recorder.boxes.isEmpty());
    rar.UnloadDLL();
    EXPECT_FALSE(rar.isDLLLoaded());
}

TEST_F(RarTest, WithoutALibraryOpenFileFailsAndExtractRaises)
{
    BoxRecorder recorder;
    TRAR rar;
    recordErrors(rar);
    rar.setDllName(u"libunrar-not-installed.so"_s);
    EXPECT_FALSE(rar.OpenFile(write(firmwareArchive())));
    EXPECT_FALSE(rar.isDLLLoaded());
    EXPECT_EQ(rar.ArchiveInformation().FileName(), QString());
    EXPECT_EQ(errors, (ErrorList{{RAR_NOT_LOADED_OR_OPENED, roInitArchive}}));
    // With no library ever loaded, Extract throws rq::Error. A TRAR whose library was loaded and
    // then unloaded instead returns false (see the test further down).
    EXPECT_THROW(rar.Extract(path(u"out"_s), true), rq::Error);
    EXPECT_EQ(rar.GetDllVersion(), 0);
    EXPECT_TRUE(recorder.boxes.isEmpty());
}

// The incomplete stub has RARSetCallback but not RARSetPassword (checked in the DynamicLibrary
// test), so LoadDLL refuses it. The second instance's refusal must leave the first instance's
// entry points usable.
TEST_F(RarTest, ALibraryWithoutAllElevenEntryPointsIsNotLoaded)
{
    // A working TRAR keeps its entry points while another rejects an incomplete library.
    TRAR working;
    ASSERT_TRUE(working.OpenFile(write(firmwareArchive())));

    TRAR rar;
    rar.setDllName(QString::fromUtf8(STUB_UNRAR_INCOMPLETE));
    rar.LoadDLL();
    EXPECT_FALSE(rar.isDLLLoaded());
    EXPECT_FALSE(rar.OpenFile(path(u"a.rar"_s)));

    EXPECT_TRUE(working.Extract(path(u"out"_s), true));
    EXPECT_EQ(contents(path(u"out/readme.txt"_s)), "leia-me");
}

// The version-3 stub loads and answers, but each load shows exactly one box titled "error" with
// the Error icon.
TEST_F(RarTest, AnOldLibraryIsReportedOncePerLoadAndUsedAllTheSame)
{
    BoxRecorder recorder;
    TRAR rar;
    recordErrors(rar);
    rar.setDllName(QString::fromUtf8(STUB_UNRAR_VERSION3));
    rar.LoadDLL();
    rar.LoadDLL(); // held already: no second load
    ASSERT_TRUE(rar.isDLLLoaded());
    EXPECT_EQ(rar.GetDllVersion(), 3);
    ASSERT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(recorder.boxes[0].title, u"error"_s);
    EXPECT_EQ(recorder.boxes[0].icon, rq::MessageIcon::Error);

    // The old library is asked to open the archive, and cannot.
    EXPECT_FALSE(rar.OpenFile(write(firmwareArchive())));
    // The old library is still asked to open the archive, and the failure is recorded the same way
    // as when no library is loaded at all.
    EXPECT_EQ(errors, (ErrorList{{RAR_NOT_LOADED_OR_OPENED, roInitArchive}}));

    // Unloading and loading again counts as a new load, so the warning is shown a second time and
    // the count goes from 1 to 2.
    rar.UnloadDLL();
    rar.LoadDLL();
    EXPECT_EQ(recorder.boxes.size(), 2);
}

TEST_F(RarTest, ExtractAfterUnloadingFailsInsteadOfCallingIntoNothing)
{
    TRAR rar;
    recordErrors(rar);
    // The archive is opened while the library is loaded. Extract must then check the library again
    // rather than rely on the successful open.
    ASSERT_TRUE(rar.OpenFile(write(firmwareArchive())));
    rar.UnloadDLL();
    EXPECT_FALSE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(errors, (ErrorList{{RAR_NOT_LOADED_OR_OPENED, roInitArchive}}));
    EXPECT_FALSE(QFile::exists(path(u"out/readme.txt"_s)));
}

// Exercises the loader directly: a bare name resolves beside the program and a path loads as
// given. Absent symbols give null, a null handle is accepted by librarySymbol, and
// freeLibrary(nullptr) returns false.
TEST(DynamicLibrary, LoadsByBareNameBesideTheProgramOrByPath)
{
    rq::LibraryHandle beside = rq::loadLibrary(u"libunrar.so"_s);
    ASSERT_NE(beside, nullptr);
    auto version = reinterpret_cast<int (*)()>(rq::librarySymbol(beside, "RARGetDllVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), RAR_DLL_VERSION);
    EXPECT_EQ(rq::librarySymbol(beside, "NoSuchEntryPoint"), nullptr);
    EXPECT_TRUE(rq::freeLibrary(beside));

    rq::LibraryHandle byPath = rq::loadLibrary(QString::fromUtf8(STUB_UNRAR_INCOMPLETE));
    ASSERT_NE(byPath, nullptr);
    EXPECT_EQ(rq::librarySymbol(byPath, "RARSetPassword"), nullptr);
    EXPECT_NE(rq::librarySymbol(byPath, "RARSetCallback"), nullptr);
    EXPECT_TRUE(rq::freeLibrary(byPath));

    EXPECT_EQ(rq::loadLibrary(u"libunrar-not-installed.so"_s), nullptr);
    EXPECT_EQ(rq::librarySymbol(nullptr, "RARGetDllVersion"), nullptr);
    EXPECT_FALSE(rq::freeLibrary(nullptr));
}

TEST_F(RarTest, OnlyProgramsThatCanCarryAnArchiveCountAsSelfExtracting)
{
    // Builds an MZ file of 0x80 bytes whose header offset, at 0x3C, points right past itself, to
    // where newHeader is appended.
    auto program = [](const QByteArray &newHeader) {
        QByteArray bytes(0x80, '\0');
        bytes.replace(0, 2, "MZ");
        bytes[0x3C] = char(0x80);
        return bytes + newHeader;
    };
    auto pe = [&](quint16 magic) {
        QByteArray header("PE\0\0", 4);
        header += QByteArray(20, '\0');
        // The magic is stored low byte first: 0x10B becomes 0x0B 0x01. It lands at offset 24 of
        // the new header, after the 4-byte signature and the 20-byte file header.
        header += char(magic & 0xff);
        header += char(magic >> 8);
        return program(header);
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool sfx;
    };
    const QList<Case> cases{
        {"win32.exe", pe(0x10B), true},
        {"win64.exe", pe(0x20B), false},
        {"win16.exe", program("NE" + QByteArray(0x40, '\0')), true},
        {"dos.exe", QByteArray("MZ") + QByteArray(0x40, '\0'), true},
        {"short.exe", QByteArray("MZ\x90"), true},
        {"app.pif", QByteArray(545, '\0'), true},
        {"plain.rar", firmwareArchive().archive(), false},
    };
    // Each case is written under its own name, and that name is streamed with any failure so the
    // failing case can be told apart.
    for (const Case &c : cases) {
        rq::test::writeFixture(path(QString::fromLatin1(c.name)), c.bytes);
        EXPECT_EQ(RARIsSFXExecutable(path(QString::fromLatin1(c.name))), c.sfx) << c.name;
    }
    EXPECT_FALSE(RARIsSFXExecutable(path(u"missing.exe"_s)));
}
