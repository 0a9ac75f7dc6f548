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

// The address to request for a URL of the catalogue or of the maker's lists: every
// blank as "%20" and every backslash as "/". The maker's download server keeps its
// paths in lower case, so its requests are lower-cased on top of this.
QString RequestUrl(const QString &url);

// MD5 of a file's content as 32 upper-case hexadecimal digits; empty when there is no
// file of that name (nothing, or a folder); raises rq::Error when it exists but cannot be
// read.
QString MD5File(const QString &fileName);

} // namespace rq::core
