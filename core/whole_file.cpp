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
#include <vector>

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
bool plantedLink(const std::string &folder, const struct stat &linkStat)
{
    if (linkStat.st_uid == ::geteuid())
        return false;
    struct stat f {};
    if (::stat(folder.c_str(), &f) != 0)
        return true;
    return (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH) && linkStat.st_uid != f.st_uid;
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The components of p, last first, without empty ones and ".".
void pushComponents(std::vector<std::string> &todo, const std::string &p)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= p.size();) {
        const std::size_t slash = std::min(p.find('/', at), p.size());
        std::string part = p.substr(at, slash - at);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        at = slash + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// The file that path names once every symbolic link along it is followed, in its
// folders as in its last component, so that a save replaces the link's target and the
// link keeps pointing at it. Every link met is checked as the kernel checks each link
// of a path walk, so a folder link planted in /tmp cannot lead the save elsewhere. What
// does not exist yet (the file to make, a dangling link's target) is kept as named.
std::string followLinks(const std::string &path)
{
    std::vector<std::string> todo;  // the components still to walk, the next one last
    pushComponents(todo, path);
    // The folders walked so far, none of them a link.
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    int hops = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == "..") {
            // done holds no link, so its parent is done without its last folder.
            const std::size_t slash = done.rfind('/');
            const std::string last = slash == std::string::npos ? done : done.substr(slash + 1);
            if (done.empty() || last == "..")
                done = joinPath(done, "..");
            else if (done != "/")
                done = slash == std::string::npos ? "" : done.substr(0, slash == 0 ? 1 : slash);
            continue;
        }
        const std::string p = joinPath(done, name);
        struct stat st {};
        char target[PATH_MAX];
        ssize_t n = 0;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) ||
            (n = ::readlink(p.c_str(), target, sizeof target)) <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
            done = p;
            continue;
        }
        if (++hops > 40)
            throw ECreateFileError("Cannot create file " + path + ": " + systemError(ELOOP));
        if (plantedLink(done.empty() ? "." : done, st))
            throw ECreateFileError("Cannot create file " + path);
        const std::string next(target, static_cast<std::size_t>(n));
        if (next[0] == '/')
            done = "/";
        pushComponents(todo, next);
    }
    if (done.empty())
        return path;
    // A name that ends in "/" names a folder, which no save replaces.
    return path.back() == '/' && done.back() != '/' ? done + "/" : done;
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
