#pragma once

#include <QString>

#include <optional>

// The self-update check's rules: which archives of the maker's list are newer than
// what the self-updater recorded, and where the list's reply is kept.
namespace rq::core {

// A version text of the reply or of a recorded value as a whole number; nothing when
// it is none (blanks around it are allowed).
std::optional<int> WholeNumber(const QString &text);

// Whether an archive listed with `version` is to be installed. Below `baseVersion`
// never; with a recorded version, when that is smaller; without one, when `version` is
// above `baseVersion`. So the base version itself counts only over a smaller record.
bool IsNewerArchive(int version, std::optional<int> recorded, int baseVersion);

// The reply's file in the work folder: the program's file name (`programFile`, a path)
// with every ".exe" removed, compared with case.
QString ReplyFileName(const QString &programFile);

} // namespace rq::core
