// The model list against a bare Qt list of the same pictures: the assistant's model
// page filling itself with N phone models whose pictures are all in the picture cache,
// and a QListWidget of the same size and view filled with the same captions and the
// same picture files, each read with QImageReader at the size it is shown at, in turn,
// in one run. Prints per number of models each one's median wall time, the wall and
// processor time per model, ours over the bare list's (the medians of the round-by-round
// ratios of each) and what the list's pictures hold per model.
//
//   rq-bench-modellist [--models 100,300,900] [--rounds 5] [--format jpg|png]
//
// Ours is the page in a test world of its own (the tests' Wizard) with a catalogue of
// N phones, timed from the start of its filling (`exibeproduto`, what every showing of
// the page runs) until the events it left (the list's layout, its painting) have run.
// The pictures are the demo catalogue's product shots, 400 x 400, drawn once by its
// builder and saved as the maker's server would deliver them.
#include "bench/benchsupport.h"
#include "bench/pagebench.h"
#include "system/catalogue/core/udm.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/startup/forms.h"
#include "tests/support/wizard.h"
#include "tools/catalogue/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using rq::bench::median;

namespace {

const QString PhoneSql =
    u"Select * from Devices where systemtype=0 and mastermodelid<>999 order by description"_s;

QString pictureName(int model, const QString &format)
{
    return u"bench%1.%2"_s.arg(model, 4, 10, QChar(u'0')).arg(format);
}

QString caption(int model)
{
    return u"Vexlan Banco %1"_s.arg(model, 4, 10, QChar(u'0'));
}

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Took
{
    double wall = 0;
    double cpu = 0; // of this thread alone: what a loaded machine moves least
};

Took timeOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuSeconds();
    work();
    QCoreApplication::processEvents();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            threadCpuSeconds() - cpu};
}

qint64 pictureBytes(const QListWidget *list)
{
    qint64 bytes = 0;
    for (int row = 0; row < list->count(); ++row) {
        const QPixmap picture = list->item(row)->data(Qt::DecorationRole).value<QPixmap>();
        bytes += qint64(picture.width()) * picture.height() * picture.depth() / 8;
    }
    return bytes;
}

// A list of the page's size and view, with nothing of the page's own.
class BareList
{
  public:
    BareList()
    {
        m_list.setViewMode(QListView::IconMode);
        m_list.setMovement(QListView::Static);
        m_list.setResizeMode(QListView::Adjust);
        m_list.setSpacing(TFSModel::ItemSpacing);
        m_list.setUniformItemSizes(true);
        m_list.setWrapping(true);
        m_list.setIconSize(box());
        m_list.setGridSize(TFSModel::ItemSize);
        m_list.resize(4 * (TFSModel::ItemSize.width() + TFSModel::ItemSpacing) + 29,
                      2 * (TFSModel::ItemSize.height() + TFSModel::ItemSpacing) + 5);
        m_list.show();
    }

    static QSize box() { return {TFSModel::ItemSize.width() - 12, TFSModel::ItemSize.height() - 58}; }

    void fill(const QStringList &files)
    {
        m_list.clear();
        for (qsizetype i = 0; i < files.size(); ++i) {
            auto *item = new QListWidgetItem(caption(int(i)));
            QImageReader reader(files[i]);
            reader.setScaledSize(reader.size().scaled(box(), Qt::KeepAspectRatio));
            item->setData(Qt::DecorationRole, QPixmap::fromImage(reader.read()));
            m_list.addItem(item);
        }
    }

    const QListWidget &list() const { return m_list; }

  private:
    QListWidget m_list;
};

} // namespace

int main(int argc, char **argv)
{
    rq::bench::preparePages();
    rq::gui::Application app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const rq::bench::Flags flags(args);
    const QList<qint64> counts = flags.counts(u"--models"_s, {100, 300, 900});
    const int rounds = int(flags.count(u"--rounds"_s, 5));
    const QString format = flags.text(u"--format"_s, u"jpg"_s);

    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(QDir::tempPath());
    const int most = *std::max_element(counts.begin(), counts.end());
    QStringList pictures;
    for (int model = 0; model < most; ++model) {
        const QString file = dir->filePath(pictureName(model, format));
        if (!rq::catalogue::productPicture(1, caption(model))
                 .save(file, nullptr, format == u"jpg"_s ? 92 : -1))
            qFatal("cannot write %s", qPrintable(file));
        pictures << file;
    }

    std::printf("%s pictures, %d rounds\n", qPrintable(format), rounds);
    std::printf("%-7s %-9s %8s %9s %9s %8s %8s %11s\n", "models", "list", "ms", "ms/model", "cpu/model",
                "x bare", "cpu x", "KiB/model");
    BareList bare;
    for (const int count : std::as_const(counts)) {
        rq::test::Wizard wizard;
        wizard.execute(u"DELETE FROM Devices WHERE systemType = 0"_s);
        wizard.execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                       u"INSERT INTO Devices (id, masterModelId, description, url_firmware, deviceSku, "
                       u"url_picture, chipsetId, systemType) "
                       u"SELECT 100000 + i, 21, printf('Vexlan Banco %04d', i), '/quelmora/firmwares/b.zip', "
                       u"printf('B%04d', i), printf('/quelmora/images/bench%04d.' || ?, i), 1, 0 FROM n"_s,
                       {count, format});
        wizard.start();
        Forms &forms = wizard.forms();
        QDir().mkpath(forms.UAPI->ImgDir());
        for (int model = 0; model < count; ++model)
            QFile::copy(pictures[model], forms.UAPI->ImgDir() + pictureName(model, format));
        forms.dm->devices.SetSQL(PhoneSql);
        wizard.showPage(forms.FSModel);
        if (forms.FSModel->Liview->count() != count)
            qFatal("the page lists %d of %d models", int(forms.FSModel->Liview->count()), count);

        std::vector<double> ours, peer, oursCpu, peerCpu, ratios, cpuRatios;
        for (int round = 0; round <= rounds; ++round) {
            Took our, theirs;
            const auto runOurs = [&] { our = timeOf([&] { forms.FSModel->exibeproduto(); }); };
            const auto runBare = [&] { theirs = timeOf([&] { bare.fill(pictures.mid(0, count)); }); };
            if (round % 2) {
                runBare();
                runOurs();
            } else {
                runOurs();
                runBare();
            }
            if (round == 0)
                continue; // warms the caches
            ours.push_back(our.wall);
            peer.push_back(theirs.wall);
            oursCpu.push_back(our.cpu);
            peerCpu.push_back(theirs.cpu);
            ratios.push_back(our.wall / theirs.wall);
            cpuRatios.push_back(our.cpu / theirs.cpu);
        }
        const auto row = [count](const char *name, const std::vector<double> &wall,
                                 const std::vector<double> &cpu, double ratio, double cpuRatio,
                                 qint64 bytes) {
            const double ms = median(wall) * 1000;
            std::printf("%-7d %-9s %8.1f %9.3f %9.3f %8.2f %8.2f %11.1f\n", count, name, ms, ms / count,
                        median(cpu) * 1000 / count, ratio, cpuRatio, double(bytes) / count / 1024);
        };
        row("ours", ours, oursCpu, median(ratios), median(cpuRatios), pictureBytes(forms.FSModel->Liview));
        row("bare Qt", peer, peerCpu, 1.0, 1.0, pictureBytes(&bare.list()));
        std::fflush(stdout);
    }
    return 0;
}
