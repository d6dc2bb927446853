#include "stdfuncs.h"

#include "secret_store.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string RemoveSpaces(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

std::string FormatThousands(std::int32_t value)
{
    std::string s = std::to_string(value);
    if (value >= 1000)
        s.insert(s.size() - 3, 1, '.');
    return s;
}

std::string Trim(const std::string &s)
{
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t b = 0, e = s.size();
    while (b < e && isTrimmed(s[b]))
        ++b;
    while (e > b && isTrimmed(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::int32_t AddSaturated(std::int32_t a, std::int64_t b)
{
    // Compared against the room left, so that a + b is never formed when it could
    // overflow 64 bits either.
    if (b >= static_cast<std::int64_t>(INT32_MAX) - a)
        return INT32_MAX;
    if (b <= static_cast<std::int64_t>(INT32_MIN) - a)
        return INT32_MIN;
    return static_cast<std::int32_t>(a + b);
}

std::optional<std::int32_t> ParseDecimal(const std::string &s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(const std::string &s)
{
    if (auto v = ParseDecimal(s))
        return *v;
    throw EConvertError("'" + s + "' is not a valid integer value");
}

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

void putLE32(std::vector<std::uint8_t> &out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

template <std::size_t N>
void putCounted(std::vector<std::uint8_t> &out, const ShortString<N> &s)
{
    const auto b = s.bytes();
    out.insert(out.end(), b.begin(), b.end());
}

}  // namespace

namespace {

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

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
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

SecretKey StoreKey(const TServerEntry &e)
{
    return {e.Name.str(), e.Address.str()};
}

std::vector<std::uint8_t> EncodeServerList(const std::vector<TServerEntry> &entries,
                                           const std::set<SecretKey> &keptInStore)
{
    std::vector<std::uint8_t> out;
    out.reserve(4 + entries.size() * 99);
    putLE32(out, static_cast<std::int32_t>(entries.size()));
    for (const TServerEntry &e : entries) {
        putCounted(out, e.Name);
        putCounted(out, e.Address);
        const bool kept = e.HasPassword == 0 && keptInStore.count(StoreKey(e)) != 0;
        out.push_back(kept ? 1 : e.HasPassword);
        if (e.HasPassword != 0 || kept)
            putCounted(out, ShortString<20>());  // the password lives in the secret store
    }
    return out;
}

void SaveServerList(const std::string &fileName, const std::vector<TServerEntry> &entries,
                    SecretStore &store, const std::set<SecretKey> &keptInStore)
{
    // Only the passwords that the store does not hold already are put, and all of them
    // before the file is replaced: a store that fails leaves the previous file as it was.
    std::vector<SecretKey> keys;
    std::vector<const TServerEntry *> withPassword;
    for (const TServerEntry &e : entries)
        if (e.HasPassword != 0) {
            keys.push_back(StoreKey(e));
            withPassword.push_back(&e);
        }
    if (!keys.empty()) {
        const std::vector<std::optional<std::string>> stored = store.get(keys);
        std::vector<std::pair<SecretKey, std::string>> changed;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string password = withPassword[i]->Password.str();
            if (i >= stored.size() || stored[i] != password)
                changed.emplace_back(keys[i], password);
        }
        if (!changed.empty())
            store.put(changed);
    }
    WriteWholeFile(fileName, EncodeServerList(entries, keptInStore));
}

namespace {

class ListReader {
public:
    ListReader(const std::vector<std::uint8_t> &bytes, const std::string &fileName)
        : m_bytes(bytes), m_fileName(fileName) {}

    [[noreturn]] void fail(const std::string &what) const
    {
        throw Exception("Die Serverliste " + m_fileName + " ist fehlerhaft: " + what);
    }
    bool has(std::size_t n) const { return m_bytes.size() - m_pos >= n; }
    std::uint8_t byte() { return m_bytes[m_pos++]; }

    template <std::size_t N>
    ShortString<N> counted(const char *field, int entry)
    {
        const std::uint8_t len = byte();
        if (len > N)
            fail("Eintrag " + std::to_string(entry) + ": " + field + " hat die L\xE4nge " +
                 std::to_string(len) + " (h\xF6" "chstens " + std::to_string(N) + ")");
        ShortString<N> s(std::string_view(reinterpret_cast<const char *>(&m_bytes[m_pos]), len));
        m_pos += N;
        return s;
    }
    std::size_t pos() const { return m_pos; }
    void skip(std::size_t n) { m_pos += n; }

private:
    const std::vector<std::uint8_t> &m_bytes;
    const std::string &m_fileName;
    std::size_t m_pos = 0;
};

}  // namespace

std::vector<TServerEntry> DecodeServerList(const std::vector<std::uint8_t> &bytes,
                                           const std::string &fileName, SecretStore *store,
                                           std::string *storeFailure, std::set<SecretKey> *unread)
{
    std::vector<TServerEntry> entries;
    if (bytes.empty())
        return entries;
    ListReader in(bytes, fileName);
    if (!in.has(4))
        in.fail("die Datei endet innerhalb der Anzahl");
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(in.byte()) << (8 * i);
    const auto count = static_cast<std::int32_t>(u);
    if (count < 0)
        in.fail("negative Anzahl " + std::to_string(count));
    // Each entry takes at least 78 bytes, so a count the file cannot hold is caught
    // before anything is allocated for it.
    if ((bytes.size() - 4) / 78 < static_cast<std::size_t>(count))
        in.fail("die Datei endet innerhalb von Eintrag " +
                std::to_string((bytes.size() - 4) / 78 + 1) + " von " + std::to_string(count));
    entries.reserve(static_cast<std::size_t>(count));
    std::vector<std::size_t> fromStore;  // entries whose password lives in the store
    for (int i = 1; i <= count; ++i) {
        const auto cut = [&] {
            in.fail("die Datei endet innerhalb von Eintrag " + std::to_string(i) + " von " +
                    std::to_string(count));
        };
        if (!in.has(78))
            cut();
        TServerEntry e;
        e.Name = in.counted<50>("Name", i);
        e.Address = in.counted<25>("Address", i);
        e.HasPassword = in.byte();
        if (e.HasPassword != 0) {
            if (!in.has(21))
                cut();
            e.Password = in.counted<20>("Password", i);
            if (e.Password.empty())
                fromStore.push_back(entries.size());
        }
        entries.push_back(e);
    }
    if (fromStore.empty())
        return entries;
    std::vector<std::optional<std::string>> stored;
    if (store) {
        std::vector<SecretKey> keys;
        for (std::size_t i : fromStore)
            keys.push_back(StoreKey(entries[i]));
        // A store that cannot be used costs the passwords, not the list.
        try {
            stored = store->get(keys);
        } catch (const Exception &e) {
            if (storeFailure)
                *storeFailure = e.what();
            if (unread)
                unread->insert(keys.begin(), keys.end());
        }
    }
    for (std::size_t k = 0; k < fromStore.size(); ++k) {
        TServerEntry &e = entries[fromStore[k]];
        if (k < stored.size() && stored[k] && !stored[k]->empty())
            e.Password = *stored[k];
        else
            e.HasPassword = 0;
    }
    return entries;
}

std::vector<TServerEntry> LoadServerList(const std::string &fileName, SecretStore &store,
                                         std::string &storeFailure, std::set<SecretKey> *unread)
{
    storeFailure.clear();
    return DecodeServerList(ReadWholeFile(fileName), fileName, &store, &storeFailure, unread);
}

void DeleteServer(std::vector<TServerEntry> &entries, int index)
{
    entries.erase(entries.begin() + index);
}
