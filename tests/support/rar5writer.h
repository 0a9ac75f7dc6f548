#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace rq::test {

// One entry of a RAR 5 archive, stored as it is.
struct Rar5Entry
{
    QByteArray name; // UTF-8, '/' between folders
    QByteArray data;
    bool folder = false;
    quint8 hostOS = 0;          // 0 Windows, 1 Unix
    quint32 attributes = 0;     // 0: the host's usual attributes for a file or a folder
    quint32 mtime = 1739625900; // Unix time: 2025-02-15 13:25:00 UTC
    bool badCrc = false;
    // A crafted data size that sends a reader this many bytes from the start of the
    // header, past the 64-bit wrap (as in Rar4Entry). The data stays as it is.
    std::optional<qint64> wrapTo = std::nullopt;
};

// Writes single-volume RAR 5 archives with the stored method.
class Rar5Writer
{
  public:
    Rar5Writer &add(Rar5Entry entry);
    Rar5Writer &file(const QByteArray &name, const QByteArray &data);
    Rar5Writer &folder(const QByteArray &name);
    // The entry added last, for a fixture to change what sets it apart.
    Rar5Entry &last() { return m_entries.last(); }
    Rar5Writer &comment(const QByteArray &text);

    QByteArray archive() const;
    void write(const QString &path) const;

  private:
    QList<Rar5Entry> m_entries;
    QByteArray m_comment;
    bool m_hasComment = false;
};

} // namespace rq::test
