#include "whole_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string systemError(int err)
{
    return std::strerror(err);
}

bool writeAll(int fd, const std::uint8_t *p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// What the kernel's protected_symlinks refuses: a link in a sticky, world-writable folder
// that belongs neither to us nor to the folder's owner, such as one another user planted
// in /tmp.
bool plantedLink(const std::string &link, const struct stat &linkStat)
{
    if (linkStat.st_uid == ::geteuid())
        return false;
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0)
        return true;
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && linkStat.st_uid != folder.st_uid;
}

// The file that path names once symbolic links in its last component are followed, so
// that a save replaces the link's target and the link keeps pointing at it. A name that
// names nothing (or a dangling link's target) comes back as it is.
std::string followLinks(const std::string &path)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        if (plantedLink(p, st))
            throw ECreateFileError("Cannot create file " + path);
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
            return p;
        std::string next(target, static_cast<std::size_t>(n));
        const std::size_t slash = p.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = p.substr(0, slash + 1) + next;
        p = next;
    }
    throw ECreateFileError("Cannot create file " + path + ": " + systemError(ELOOP));
}

std::string baseNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files of a save are named ".<name>.save-<random>" beside the target; the
// writer holds an exclusive lock on its own while it writes.
std::string tempPrefix(const std::string &target)
{
    return "." + baseNameOf(target) + ".save-";
}

// Removes what a killed save of target left behind: a temporary file that nobody holds
// locked any more.
void removeLeftovers(const std::string &target)
{
    const std::string folder = folderOf(target), prefix = tempPrefix(target);
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file beside target, locked; its mode is what the user's umask gives a
// new file. -1 with errno set when the folder takes no new file.
int createTemp(const std::string &target, std::string &name)
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 8; ++i)
            suffix += kAlphabet[random() % (sizeof kAlphabet - 1)];
        name = folderOf(target) + "/" + tempPrefix(target) + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Overwrites the existing file itself, for a folder that takes no new file. Room for
// the new content is taken first, so a full disk leaves the previous content whole.
void writeInPlace(const std::string &original, const std::string &target, const std::vector<std::uint8_t> &bytes)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw ECreateFileError("Cannot create file " + original);
    int err = 0;
    if (!bytes.empty()) {
        err = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        if (err == EOPNOTSUPP || err == EINVAL)
            err = 0;  // the file system cannot reserve: write all the same
    }
    if (err == 0 && !(writeAll(fd, bytes.data(), bytes.size()) &&
                      ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0))
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        throw EWriteFileError("Cannot write file " + original + ": " + systemError(err));
}

}  // namespace

void WriteWholeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    const std::string target = followLinks(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // Saving into a FIFO, a device or a folder would block or destroy what it is.
    if (exists && !S_ISREG(existing.st_mode))
        throw ECreateFileError("Cannot create file " + path);
    removeLeftovers(target);

    std::string temp;
    const int fd = createTemp(target, temp);
    if (fd < 0) {
        if (!exists)
            throw ECreateFileError("Cannot create file " + path);
        writeInPlace(path, target, bytes);
        return;
    }
    if (exists) {
        // The replaced file's mode and owner go over to the new one (the owner only
        // where the system lets us).
        ::fchmod(fd, existing.st_mode & 07777);
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
        }
    }
    const bool written = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    const int err = errno;
    if (::close(fd) != 0 || !written) {
        const int closeErr = written ? errno : err;
        ::unlink(temp.c_str());
        throw EWriteFileError("Cannot write file " + path + ": " + systemError(closeErr));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int renameErr = errno;
        ::unlink(temp.c_str());
        throw ECreateFileError("Cannot create file " + path + ": " + systemError(renameErr));
    }
}

std::vector<std::uint8_t> ReadWholeFile(const std::string &path, std::size_t maxBytes)
{
    // Opened without waiting, so that a FIFO cannot block the open; only a regular file
    // is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Exception("Cannot open file " + path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Exception("Cannot open file " + path);
    }
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[65536];
    while (out.size() < maxBytes) {
        const ssize_t r = ::read(fd, chunk, std::min(sizeof chunk, maxBytes - out.size()));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw Exception("Cannot read file " + path + ": " + systemError(err));
        }
        if (r == 0)
            break;
        out.insert(out.end(), chunk, chunk + r);
    }
    ::close(fd);
    return out;
}
