/*
 * Holds text helpers and the server-list file, whose passwords are kept in the secret store
 * instead of the file. SaveServerList asks the store for the passwords it holds, puts those that
 * differ and only then writes the bytes from EncodeServerList, where each password field is empty.
 * LoadServerList reads only as many bytes as the count can reach, and DecodeServerList parses them
 * with ListReader. It then fills every empty password field from one store get.
 */
#include "stdfuncs.h"

#include "secret_store.h"
#include "whole_file.h"

#include <climits>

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
    // Only one separator is inserted, so 1234567 gives "1234.567", and negative values never get
    // one.
    if (value >= 1000)
        s.insert(s.size() - 3, 1, '.');
    return s;
}

std::string Trim(const std::string &s)
{
    // The unsigned cast keeps bytes above 127 (such as UTF-8 continuation bytes) from counting as
    // blanks.
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t b = 0, e = s.size();
    while (b < e && isTrimmed(s[b]))
        ++b;
    while (e > b && isTrimmed(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Example: with a = INT32_MAX - 5 and b = 5, the room left is 5, so INT32_MAX is returned, which
// is also the exact sum.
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
        // The bound is one above INT32_MAX so "-2147483648" parses, while "2147483648" is refused
        // after the sign is applied. Checking after each digit keeps value far from 64-bit
        // overflow.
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

// Least significant byte first, so 1 is written as 01 00 00 00, and -1 as four FF bytes.
void putLE32(std::vector<std::uint8_t> &out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

template <std::size_t N>
void putCounted(std::vector<std::uint8_t> &out, const ShortString<N> &s)
{
    // The decoder reads this back as one length byte followed by a field of N bytes.
    const auto b = s.bytes();
    out.insert(out.end(), b.begin(), b.end());
}

}  // namespace

SecretKey StoreKey(const TServerEntry &e)
{
    return {e.Name.str(), e.Address.str()};
}

std::vector<std::uint8_t> EncodeServerList(const std::vector<TServerEntry> &entries,
                                           const std::set<SecretKey> &keptInStore)
{
    std::vector<std::uint8_t> out;
    // 99 bytes is the largest entry: 51 + 26 + 1 + 21.
    out.reserve(4 + entries.size() * 99);
    putLE32(out, static_cast<std::int32_t>(entries.size()));
    for (const TServerEntry &e : entries) {
        putCounted(out, e.Name);
        putCounted(out, e.Address);
        // Only entries without a password can be kept. They are written as HasPassword 1 with an
        // empty field, so a later load asks the store for them.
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
            // A missing or different stored value is put again, and an equal one is skipped.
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
    // Each caller checks has() before a group of reads, so m_pos never passes the end and this
    // subtraction cannot wrap.
    bool has(std::size_t n) const { return m_bytes.size() - m_pos >= n; }
    std::uint8_t byte() { return m_bytes[m_pos++]; }

    template <std::size_t N>
    ShortString<N> counted(const char *field, int entry)
    {
        // The whole N-byte field is skipped whatever the length, so bytes after the text are
        // ignored.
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
    // An empty file is an empty list, not a format error.
    if (bytes.empty())
        return entries;
    ListReader in(bytes, fileName);
    if (!in.has(4))
        in.fail("die Datei endet innerhalb der Anzahl");
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(in.byte()) << (8 * i);
    // A count above INT32_MAX turns negative here and is refused below.
    const auto count = static_cast<std::int32_t>(u);
    if (count < 0)
        in.fail("negative Anzahl " + std::to_string(count));
    if (count > MaxServerCount)
        in.fail("Anzahl " + std::to_string(count) + " (h\xF6" "chstens " + std::to_string(MaxServerCount) + ")");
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
            // A non-empty field is used as read, and only an empty one is looked up in the store.
            if (e.Password.empty())
                fromStore.push_back(entries.size());
        }
        entries.push_back(e);
    }
    if (fromStore.empty())
        return entries;
    std::vector<std::optional<std::string>> stored;
    // Without a store, stored stays empty, so every entry in fromStore loses its password in the
    // loop below.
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
        // An empty string in the store counts as nothing stored.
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
    // Cleared first, so an empty storeFailure after a load means the store was used or not needed.
    storeFailure.clear();
    // Read no further than the entries that the count announces can reach (99 bytes
    // each at most): a huge file with a small count is not read whole, and a count
    // beyond the bound is refused from its four bytes alone.
    std::vector<std::uint8_t> bytes = ReadWholeFile(fileName, 4);
    // Fewer than 4 bytes go to the decoder as read, so it fails on a short count and returns an
    // empty list for an empty file. A count above the bound keeps only its 4 bytes, and the
    // decoder refuses it. Example: a count of 3 reads at most 4 + 297 = 301 bytes.
    if (bytes.size() == 4) {
        // Only the top byte is widened first, because shifting a byte of 128 or more left by 24 in
        // int would overflow.
        const std::uint32_t count = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        if (count <= static_cast<std::uint32_t>(MaxServerCount))
            bytes = ReadWholeFile(fileName, 4 + std::size_t{count} * 99);
    }
    return DecodeServerList(bytes, fileName, &store, &storeFailure, unread);
}

void DeleteServer(std::vector<TServerEntry> &entries, int index)
{
    // index is not checked here.
    entries.erase(entries.begin() + index);
}
