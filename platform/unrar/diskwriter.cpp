#include "platform/unrar/diskwriter.h"

#include "platform/linkpath.h"
#include "platform/partfile.h"
#include "platform/unrar/unrar.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rq::unrar {
namespace {

using linkpath::components;

std::string parentOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string canonical(const std::string &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool isDirectory(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates `path` and every folder above it that is missing.
bool makePath(const std::string &path)
{
    if (path.empty() || isDirectory(path))
        return true;
    const std::string parent = parentOf(path);
    if (parent != path && !makePath(parent))
        return false;
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && isDirectory(path));
}

// Removes whatever that is not a folder stands at `path`, so a new entry can take it.
int clearPlace(const std::string &path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode))
        return ERAR_ECREATE;
    return ::unlink(path.c_str()) == 0 ? 0 : ERAR_ECREATE;
}

std::string parentBelow(const std::string &relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

} // namespace

void CheckedFolders::release()
{
    if (m_openFd >= 0)
        ::close(m_openFd);
    m_openFd = -1;
    m_openRelative.clear();
}

void CheckedFolders::forget()
{
    m_folders.clear();
    m_lastRelative.reset();
    release();
}

int CheckedFolders::open(const std::string &given, const std::string &relativeFolder, std::string &root) const
{
    if (m_openFd < 0 || given != m_given || relativeFolder != m_openRelative)
        return -1;
    root = m_root;
    return m_openFd;
}

int CheckedFolders::keep(const std::string &folder, const std::string &relativeFolder)
{
    release();
    // Only a second file in a row in one folder opens it, so that entries that take turns
    // between folders pay nothing for it.
    if (m_lastRelative != relativeFolder) {
        m_lastRelative = relativeFolder;
        return -1;
    }
    Identity identity = m_rootIdentity;
    if (!relativeFolder.empty()) {
        const auto found = m_folders.find(folder);
        if (found == m_folders.end())
            return -1;
        identity = found->second;
    }
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != identity.device || st.st_ino != identity.inode) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    m_openFd = fd;
    m_openRelative = relativeFolder;
    return fd;
}

std::string CheckedFolders::root(const std::string &given)
{
    struct stat st
    {
    };
    if (!m_root.empty() && given == m_given && ::stat(given.c_str(), &st) == 0 &&
        st.st_dev == m_rootIdentity.device && st.st_ino == m_rootIdentity.inode)
        return m_root;
    forget();
    m_given = given;
    m_root.clear();
    if (!makePath(given) || ::stat(given.c_str(), &st) != 0)
        return {};
    m_root = canonical(given);
    m_rootIdentity = {st.st_dev, st.st_ino};
    return m_root;
}

bool CheckedFolders::holds(const std::string &folder) const
{
    const auto found = m_folders.find(folder);
    if (found == m_folders.end())
        return false;
    struct stat st
    {
    };
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == found->second.device &&
           st.st_ino == found->second.inode;
}

void CheckedFolders::remember(const std::string &folder, const struct stat &st)
{
    m_folders[folder] = {st.st_dev, st.st_ino};
}

int Target::below(const std::string &root, const std::string &name, Target &out, CheckedFolders *checked)
{
    out = Target{};
    if (!name.empty() && name.front() == '/')
        return ERAR_ECREATE;
    for (const std::string &part : components(name)) {
        if (part == "..")
            return ERAR_ECREATE;
        out.m_relative += (out.m_relative.empty() ? "" : "/") + part;
    }
    const std::string base = root.empty() ? std::string(".") : root;
    out.m_checked = checked;
    // The file before went to the same folder, still open: no path is looked at again.
    if (checked && !out.m_relative.empty())
        out.m_folderFd = checked->open(base, parentBelow(out.m_relative), out.m_root);
    if (out.m_folderFd < 0 && checked) {
        out.m_root = checked->root(base);
    } else if (!checked) {
        if (!makePath(base))
            return ERAR_ECREATE;
        out.m_root = canonical(base);
    }
    if (out.m_root.empty())
        return ERAR_ECREATE;
    out.m_path =
        out.m_relative.empty() ? out.m_root : (out.m_root == "/" ? "" : out.m_root) + "/" + out.m_relative;
    return 0;
}

int Target::at(const std::string &path, Target &out)
{
    out = Target{};
    if (path.empty())
        return ERAR_ECREATE;
    out.m_path = path;
    return 0;
}

int Target::checkInside(const std::string &path) const
{
    if (m_root.empty())
        return 0;
    const std::string real = canonical(path);
    if (real.empty())
        return ERAR_ECREATE;
    if (m_root == "/" || real == m_root ||
        (real.compare(0, m_root.size(), m_root) == 0 && real[m_root.size()] == '/'))
        return 0;
    return ERAR_ECREATE;
}

int Target::checkFolder(const std::string &folder) const
{
    if (m_checked && m_checked->holds(folder))
        return 0;
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return ERAR_ECREATE;
    struct stat st
    {
    };
    if (checkInside(folder) != 0 || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERAR_ECREATE;
    if (m_checked)
        m_checked->remember(folder, st);
    return 0;
}

void Target::forgetChecked() const
{
    if (m_checked)
        m_checked->forget();
}

int Target::prepareParent() const
{
    if (m_root.empty())
        return makePath(parentOf(m_path)) ? 0 : ERAR_ECREATE;
    const std::string parent = parentOf(m_path);
    // Most entries land in a folder that an entry before them already checked.
    if (parent == m_root || (m_checked && m_checked->holds(parent)))
        return 0;
    std::string folder = m_root;
    std::vector<std::string> parts = components(m_relative);
    if (!parts.empty())
        parts.pop_back();
    for (const std::string &part : parts) {
        folder += (folder == "/" ? "" : "/") + part;
        if (int rc = checkFolder(folder))
            return rc;
    }
    return 0;
}

int Target::parentFolder() const
{
    if (m_folderFd >= 0 || !m_checked || m_root.empty() || m_relative.empty())
        return m_folderFd;
    return m_checked->keep(parentOf(m_path), parentBelow(m_relative));
}

std::string Target::leaf() const
{
    return m_path.substr(m_path.rfind('/') + 1);
}

int Target::makeFolder() const
{
    if (isRoot())
        return 0;
    if (int rc = prepareParent())
        return rc;
    return checkFolder(m_path);
}

int Target::makeSymlink(const std::string &linkTarget) const
{
    if (linkTarget.empty() || linkTarget.front() == '/' || isRoot())
        return ERAR_ECREATE;
    if (int rc = prepareParent())
        return rc;
    // The link's text is followed from the folder it really lands in, through the links
    // that earlier entries (or an earlier extraction) left in the root.
    const std::string folder = canonical(parentOf(m_path));
    const std::string root = m_root.empty() ? folder : m_root;
    const bool inside = folder == root || root == "/" ||
                        (folder.compare(0, root.size(), root) == 0 && folder[root.size()] == '/');
    if (folder.empty() || !inside)
        return ERAR_ECREATE;
    const linkpath::Place below = components(folder.substr(root.size()));
    if (!linkpath::staysInside(below, linkTarget, [&](const linkpath::Place &place) {
            std::string path = root == "/" ? std::string() : root;
            for (const std::string &name : place)
                path += "/" + name;
            return linkpath::nodeOnDisk(path);
        }))
        return ERAR_ECREATE;
    forgetChecked();
    if (int rc = clearPlace(m_path))
        return rc;
    return ::symlink(linkTarget.c_str(), m_path.c_str()) == 0 ? 0 : ERAR_ECREATE;
}

int Target::makeHardLink(const Target &existing) const
{
    struct stat st
    {
    };
    if (isRoot() || existing.isRoot() || ::lstat(existing.m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        existing.checkInside(existing.m_path) != 0)
        return ERAR_ECREATE;
    if (int rc = prepareParent())
        return rc;
    forgetChecked();
    if (int rc = clearPlace(m_path))
        return rc;
    return ::link(existing.m_path.c_str(), m_path.c_str()) == 0 ? 0 : ERAR_ECREATE;
}

OutputFile::~OutputFile()
{
    discard();
}

int OutputFile::open(const Target &target)
{
    discard();
    if (target.isRoot())
        return ERAR_ECREATE;
    if (!target.folderOpen()) {
        if (int rc = target.prepareParent())
            return rc;
    }
    m_path = target.path();
    m_leaf = target.leaf();
    const std::string folder = parentOf(m_path);
    const int folderFd = target.parentFolder();
    // A file without a name in the target's folder, named only once it is complete: an
    // entry that fails, or a process that dies, leaves nothing, and it costs less than
    // a named part file and its rename. The named part file serves where the file
    // system has no such files (a FAT stick) or the descriptors cannot be named.
    m_fd = folderFd >= 0 ? partfile::openUnnamed(folderFd, ".", 0666)
                         : partfile::openUnnamed(AT_FDCWD, folder.c_str(), 0666);
    if (m_fd >= 0) {
        m_folderFd = folderFd;
        return 0;
    }
    return openPartFile(folderFd) ? 0 : ERAR_ECREATE;
}

bool OutputFile::openPartFile(int folderFd)
{
    m_folderFd = folderFd;
    std::string name;
    m_fd = partfile::create(folderFd >= 0 ? folderFd : AT_FDCWD, folderFd >= 0 ? "" : parentOf(m_path) + "/",
                            m_leaf, 0666, name);
    if (m_fd >= 0)
        setTemp(name);
    return m_fd >= 0;
}

// A part file's name as the part file functions give it: relative to the open folder
// when there is one, else the whole path.
void OutputFile::setTemp(const std::string &name)
{
    const std::string folder = parentOf(m_path) + "/";
    m_temp = m_folderFd >= 0 ? folder + name : name;
    m_tempLeaf = m_folderFd >= 0 ? name : name.substr(folder.size());
}

void OutputFile::removeTemp()
{
    if (m_folderFd >= 0)
        ::unlinkat(m_folderFd, m_tempLeaf.c_str(), 0);
    else
        ::unlink(m_temp.c_str());
    m_temp.clear();
    m_tempLeaf.clear();
}

// The unnamed file under a part file's name, for a rename over a file that is there.
bool OutputFile::linkPartFile()
{
    std::string name;
    if (!partfile::nameAsPart(m_fd, m_folderFd >= 0 ? m_folderFd : AT_FDCWD,
                              m_folderFd >= 0 ? "" : parentOf(m_path) + "/", m_leaf, name))
        return false;
    setTemp(name);
    return true;
}

int OutputFile::write(const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ERAR_EWRITE;
        p += n;
        size -= size_t(n);
    }
    return 0;
}

int OutputFile::commit(std::time_t mtime, unsigned hostOS, uint32_t attributes)
{
    struct stat st
    {
    };
    if (hostOS == 3 && (attributes & 07777) != 0)
        ::fchmod(m_fd, attributes & 0777);
    else if (hostOS != 3 && (attributes & 0x01) && ::fstat(m_fd, &st) == 0)
        ::fchmod(m_fd, st.st_mode & 0555);
    const struct timespec times[2] = {{0, UTIME_NOW}, {mtime, 0}};
    ::futimens(m_fd, times);
    if (m_temp.empty()) {
        // The unnamed file: named in place when nothing is there, else under a hidden
        // name and renamed over what is there, as a part file would be.
        const int folder = m_folderFd >= 0 ? m_folderFd : AT_FDCWD;
        const char *name = m_folderFd >= 0 ? m_leaf.c_str() : m_path.c_str();
        if (partfile::nameUnnamed(m_fd, folder, name)) {
            const int fd = std::exchange(m_fd, -1);
            if (::close(fd) == 0)
                return 0;
            ::unlinkat(folder, name, 0);
            return ERAR_EWRITE;
        }
        if (errno != EEXIST || !linkPartFile())
            return ERAR_ECREATE;
    }
    // The part file's lock, which tells the next extraction that its writer lives, must
    // outlive the close, up to the rename.
    const int lockHolder = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        removeTemp();
        if (lockHolder >= 0)
            ::close(lockHolder);
        return ERAR_EWRITE;
    }
    const int rc = (m_folderFd >= 0 ? ::renameat(m_folderFd, m_tempLeaf.c_str(), m_folderFd, m_leaf.c_str())
                                    : ::rename(m_temp.c_str(), m_path.c_str())) == 0
                       ? 0
                       : ERAR_ECREATE;
    if (rc != 0)
        removeTemp();
    if (lockHolder >= 0)
        ::close(lockHolder);
    m_temp.clear();
    m_tempLeaf.clear();
    return rc;
}

void OutputFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty())
        removeTemp();
}

} // namespace rq::unrar
