#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

namespace rq::unrar {

// The folders that one extraction has already made and found inside its root, so that
// an archive of many files in few folders does not resolve every folder again for every
// file. A folder counts only while it is still the directory that was checked (the same
// device and inode when the path is followed again), so a folder that something else
// replaces with a link between two entries is checked afresh; and every link that the
// extraction itself makes or replaces forgets them all, since it may change where a
// checked path leads.
//
// The folder of the last files stays open while they follow each other in it, and each
// is made and named through that descriptor without looking at any path again: the
// descriptor is the directory that was checked, whatever its path leads to meanwhile,
// so nothing written through it can land elsewhere. A file in any other folder closes it.
class CheckedFolders
{
  public:
    CheckedFolders() = default;
    CheckedFolders(const CheckedFolders &) = delete;
    CheckedFolders &operator=(const CheckedFolders &) = delete;
    ~CheckedFolders() { release(); }

    // The canonical form of `root`, created when missing; empty when it cannot be had.
    std::string root(const std::string &given);
    bool holds(const std::string &folder) const;
    void remember(const std::string &folder, const struct stat &st);
    void forget();

    // The open folder `relativeFolder` below the root given as `given`, or -1; `root`
    // is the canonical root then.
    int open(const std::string &given, const std::string &relativeFolder, std::string &root) const;
    // For a file about to be written in `folder` (`relativeFolder` below the root),
    // already checked: opens and keeps it when the file before went there too and it is
    // still the directory that was checked; -1 otherwise.
    int keep(const std::string &folder, const std::string &relativeFolder);

  private:
    struct Identity
    {
        dev_t device;
        ino_t inode;
    };
    void release();

    std::string m_given;
    std::string m_root;
    Identity m_rootIdentity{};
    std::unordered_map<std::string, Identity> m_folders;
    int m_openFd = -1;
    std::string m_openRelative;                // below the root
    std::optional<std::string> m_lastRelative; // the last file's folder
};

// Where one entry lands. A name that comes from the archive is placed below a root
// and may not leave it: no ".." component, no absolute name, and no folder on the way
// that resolves outside the root (a link that an earlier entry made, or one that was
// there before). Every refusal answers ERAR_ECREATE.
class Target
{
  public:
    // `name` (with '/' between folders) below `root`; the root is created when missing.
    // `checked`, when given, is the extraction's memory of the folders it checked.
    static int below(const std::string &root, const std::string &name, Target &out,
                     CheckedFolders *checked = nullptr);
    // Exactly `path`, a place the caller chose itself.
    static int at(const std::string &path, Target &out);

    const std::string &path() const { return m_path; }
    bool isRoot() const { return !m_root.empty() && m_relative.empty(); }
    bool folderOpen() const { return m_folderFd >= 0; }

    int makeFolder() const;
    // A symbolic link to `linkTarget`, which must stay inside the root (with an explicit
    // path: inside the link's folder), followed from the link's folder through the links
    // already there.
    int makeSymlink(const std::string &linkTarget) const;
    // A second name for the file already extracted at `existing`.
    int makeHardLink(const Target &existing) const;

    // Creates the folders above the target and checks that they stay inside the root.
    int prepareParent() const;
    // The folder above the target, checked and open (owned by the extraction's checked
    // folders), or -1 where the target's path is used instead.
    int parentFolder() const;
    // The last component of the path.
    std::string leaf() const;

  private:
    int checkInside(const std::string &path) const;
    // A folder on the way, made when missing, that resolves to a directory inside the root.
    int checkFolder(const std::string &folder) const;
    void forgetChecked() const;

    CheckedFolders *m_checked = nullptr;
    int m_folderFd = -1;    // the open folder when the entry before went there too
    std::string m_root;     // canonical root; empty for an explicit path
    std::string m_relative; // below the root, normalised; empty for the root itself
    std::string m_path;
};

// A file written beside its target and put in its place only when complete, so an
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
    bool openPartFile(int folderFd);
    bool linkPartFile();
    void setTemp(const std::string &name);
    // The part file's name, relative to the open folder when there is one.
    const char *tempName() const { return m_folderFd >= 0 ? m_tempLeaf.c_str() : m_temp.c_str(); }
    void removeTemp();

    int m_fd = -1;
    int m_folderFd = -1; // the file's folder, when open (owned by the checked folders)
    std::string m_leaf;
    std::string m_temp; // the part file's name; empty for an unnamed file
    std::string m_tempLeaf;

    std::string m_path;
};

} // namespace rq::unrar
