#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace rq {

// The one exception type of the platform layer and everything above it. A failure
// that a caller may catch and ignore, or that reaches the standard error box, is an
// rq::Error with a message the user can read.
class Error : public std::exception
{
  public:
    explicit Error(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

  private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace rq
