#pragma once

#include <QString>
#include <QtGlobal>

// The controller's rules that need no screen: the texts and numbers it derives.
namespace rq::core {

// `value` divided by `divisor`, rounded to the nearest whole number with a half going
// to the even number, as the survey rounds memory and disk sizes.
quint64 roundHalfEven(quint64 value, quint64 divisor);

// The e-mail syntax test of the client-data page.
bool IsValidEmail(const QString &value);

// The last segment of a URL's path, a query string included and percent escapes kept:
// every scheme prefix and "/" is treated as a path separator.
QString ExtractFileNameFromURL(const QString &url);

// MD5 of a file's content as 32 upper-case hexadecimal digits; empty when the file does
// not exist; raises rq::Error when it exists but cannot be read.
QString MD5File(const QString &fileName);

} // namespace rq::core
