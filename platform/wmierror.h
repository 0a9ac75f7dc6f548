#pragma once

#include "platform/errors.h"

namespace rq {

// A failure of the management service as an automation caller sees it: the service's
// HRESULT and its text. Callers that ignore a failed query catch rq::Error like any
// other failure; the code is there for the few that tell the causes apart.
class OleError : public Error
{
  public:
    OleError(quint32 code, QString message)
        : Error(std::move(message))
        , m_code(code)
    {
    }

    quint32 code() const noexcept { return m_code; }

  private:
    quint32 m_code;
};

namespace wbem {

// The service's own codes, with the texts it gives them.
inline constexpr quint32 InvalidClass = 0x80041010; // "Invalid class"
inline constexpr quint32 InvalidQuery = 0x80041017; // "Invalid query"
// What connecting to a service that is stopped and may not be started answers.
inline constexpr quint32 ServiceDisabled = 0x80070422;
// What late binding answers for a name that the object does not have.
inline constexpr quint32 UnknownName = 0x80020006;

} // namespace wbem
} // namespace rq
