// Loaded into a program by the start-up benchmark (LD_PRELOAD), never linked into one:
// once the program's first window is exposed and that exposure has been handled (its
// first frame drawn), it prints "shown <peak KiB> <window title>" on the standard
// output and ends the process on the spot, without running its end.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

qint64 peakKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

class ExposureProbe : public QObject
{
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Expose)
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || !window->isExposed())
            return false;
        m_seen = true;
        const QByteArray title = window->title().toUtf8();
        // Posted, so that it runs once the exposure's painting is done.
        QTimer::singleShot(0, [title] {
            std::printf("shown %lld %s\n", static_cast<long long>(peakKib()), title.constData());
            std::fflush(stdout);
            ::_exit(0);
        });
        return false;
    }

  private:
    bool m_seen = false;
};

void installProbe()
{
    qApp->installEventFilter(new ExposureProbe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
