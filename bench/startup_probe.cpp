// Loaded into a program by the start-up benchmark (LD_PRELOAD), never linked into one.
// Once the program's first window is exposed and that exposure has been handled (its
// first frame drawn), it prints "shown <peak KiB> <window title>" on the standard
// output and ends the process on the spot, without running its end.
//
// With RQ_PROBE_IDLE_MS set it measures the memory of the program at rest instead: it
// waits for the first showing of a widget of the class RQ_PROBE_PAGE (any first window
// when that is not set), lets the program run on for that many milliseconds, then
// prints "idle <resident KiB> <private KiB> <the class or the window title>" and ends
// the process. With RQ_PROBE_DUMP set as well, it first copies its /proc/self/smaps to
// "<RQ_PROBE_DUMP>.smaps" and malloc's account of its heap to "<RQ_PROBE_DUMP>.malloc"
// (a line of mallinfo2's counts in bytes, "arena hblkhd uordblks fordblks keepcost", then
// malloc_info's XML), at the same moment as the line's figures.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// A field of a /proc/self file in KiB ("VmHWM:    1234 kB"), summed over its lines.
qint64 fieldKib(const char *file, const QList<QByteArray> &names)
{
    QFile status(QString::fromLatin1(file));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 sum = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        for (const QByteArray &name : names) {
            if (line.startsWith(name))
                sum += line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return sum;
}

// Copied through a buffer of the probe's own, so that the copy maps no memory of its own
// that the copied map would show.
void dumpMemory(const QByteArray &prefix)
{
    static char buffer[16384];
    const int in = ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
    const int copy = ::open(prefix + ".smaps", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ssize_t n = 0;
    while (in >= 0 && copy >= 0 && (n = ::read(in, buffer, sizeof buffer)) > 0) {
        if (::write(copy, buffer, size_t(n)) != n)
            break;
    }
    ::close(in);
    ::close(copy);
    if (FILE *account = std::fopen(prefix + ".malloc", "w")) {
        const struct mallinfo2 info = ::mallinfo2();
        std::fprintf(account, "%zu %zu %zu %zu %zu\n", info.arena, info.hblkhd, info.uordblks, info.fordblks,
                     info.keepcost);
        ::malloc_info(0, account);
        std::fclose(account);
    }
}

class ExposureProbe : public QObject
{
  public:
    ExposureProbe()
        : m_page(qgetenv("RQ_PROBE_PAGE"))
        , m_idleMs(qEnvironmentVariableIsSet("RQ_PROBE_IDLE_MS")
                       ? qEnvironmentVariableIntValue("RQ_PROBE_IDLE_MS")
                       : -1)
    {
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen)
            return false;
        if (m_idleMs >= 0 && !m_page.isEmpty()) {
            if (event->type() == QEvent::Show && m_page == watched->metaObject()->className())
                report(m_page);
            return false;
        }
        if (event->type() != QEvent::Expose)
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed())
            report(window->title().toUtf8());
        return false;
    }

  private:
    void report(const QByteArray &title)
    {
        m_seen = true;
        if (m_idleMs < 0) {
            // Posted, so that it runs once the exposure's painting is done.
            QTimer::singleShot(0, [title] {
                std::printf("shown %lld %s\n", fieldKib("/proc/self/status", {"VmHWM:"}), title.constData());
                std::fflush(stdout);
                ::_exit(0);
            });
            return;
        }
        QTimer::singleShot(m_idleMs, [title] {
            const qint64 resident = fieldKib("/proc/self/status", {"VmRSS:"});
            const qint64 priv = fieldKib("/proc/self/smaps_rollup", {"Private_Clean:", "Private_Dirty:"});
            if (const QByteArray dump = qgetenv("RQ_PROBE_DUMP"); !dump.isEmpty())
                dumpMemory(dump);
            std::printf("idle %lld %lld %s\n", resident, priv, title.constData());
            std::fflush(stdout);
            ::_exit(0);
        });
    }

    const QByteArray m_page;
    const int m_idleMs;
    bool m_seen = false;
};

void installProbe()
{
    qApp->installEventFilter(new ExposureProbe);
}

// The programs that the measured program starts (the assistant's taskkill runs at
// every start) must not inherit the probe: each would load Qt with it, which a run
// outside the benchmark never pays.
[[gnu::constructor]] void dropFromChildren()
{
    ::unsetenv("LD_PRELOAD");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
