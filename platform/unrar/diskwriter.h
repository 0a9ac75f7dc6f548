#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace rq::unrar {

// Where one entry lands. A name that comes from the archive is placed below a root
// and may not leave it: no ".." component, no absolute name, and no folder on the way
// that resolves outside the root (a link that an earlier entry made, or one that was
// there before). Every refusal answers ERAR_ECREATE.
class Target
{
  public:
    // `name` (with '/' between folders) below `root`; the root is created when missing.
    static int below(const std::string &root, const std::string &name, Target &out);
    // Exactly `path`, a place the caller chose itself.
    static int at(const std::string &path, Target &out);

    const std::string &path() const { return m_path; }
    bool isRoot() const { return !m_root.empty() && m_relative.empty(); }

    int makeFolder() const;
    // A symbolic link to `linkTarget`, which must stay inside the root (with an explicit
    // path: inside the link's folder), followed from the link's folder through the links
    // already there.
    int makeSymlink(const std::string &linkTarget) const;
    // A second name for the file already extracted at `existing`.
    int makeHardLink(const Target &existing) const;

    // Creates the folders above the target and checks that they stay inside the root.
    int prepareParent() const;

  private:
    int checkInside(const std::string &path) const;

    std::string m_root;     // canonical root; empty for an explicit path
    std::string m_relative; // below the root, normalised; empty for the root itself
    std::string m_path;
};

// A file written beside its target and moved into place only when complete, so an
// entry that fails (bad data, a full disk, a stop from the callback) leaves nothing
// behind and never replaces a good file with a broken one.
class OutputFile
{
  public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();

    int open(const Target &target);
    int write(const void *data, size_t size);
    // Gives the file its time and permissions (Unix hosts: the stored mode; others:
    // read-only when the attributes say so) and moves it into place.
    int commit(std::time_t mtime, unsigned hostOS, uint32_t attributes);

  private:
    void discard();

    int m_fd = -1;
    std::string m_temp;
    std::string m_path;
};

} // namespace rq::unrar
