// The server-list file and config.dat, byte for byte, with a recording secret store.
#include "optionsfile.h"
#include "secret_store.h"
#include "stdfuncs.h"
#include "whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>

#include "file_rights.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A SecretStore held in memory. It records every key it is asked for or given, counts the calls,
// and can be switched to throw as an unreachable store does. Keys are (name, address) pairs, so
// two entries with the same name and address share one stored password.
class RecordingStore : public SecretStore {
public:
    std::vector<std::optional<std::string>> get(const std::vector<SecretKey> &keys) override
    {
        ++getCalls;
        // The flag is checked before anything is recorded, so a failing call adds no Call record
        // but still counts.
        if (failing)
            throw Exception("Der Passwortspeicher ist nicht erreichbar: test");
        std::vector<std::optional<std::string>> out;
        for (const SecretKey &k : keys) {
            // The password of a get record stays empty, so gets are compared by key alone.
            gets.push_back({k.name, k.address, ""});
            auto it = stored.find({k.name, k.address});
            // A key never put yields nullopt, which the loader treats as an entry without a stored
            // password.
            out.push_back(it == stored.end() ? std::nullopt : std::optional<std::string>(it->second));
        }
        return out;
    }
    void put(const std::vector<std::pair<SecretKey, std::string>> &secrets) override
    {
        ++putCalls;
        if (failing)
            throw Exception("Der Passwortspeicher ist nicht erreichbar: test");
        for (const auto &[k, password] : secrets) {
            puts.push_back({k.name, k.address, password});
            // put overwrites, so a later save with a new password replaces the old one under the
            // same key.
            stored[{k.name, k.address}] = password;
        }
    }
    struct Call {
        std::string name, address, password;
        bool operator==(const Call &) const = default;
    };
    // One Call per key; getCalls and putCalls count the batched calls instead.
    std::vector<Call> puts, gets;  // one per key
    int getCalls = 0, putCalls = 0;
    std::map<std::pair<std::string, std::string>, std::string> stored;
    bool failing = false;
};

// LoadServerList for a store that is expected to work.
std::vector<TServerEntry> load(const std::string &path, SecretStore &store)
{
    std::string failure;
    auto entries = LoadServerList(path, store, failure);
    // A non-empty failure text means the store failed while loading; the entries are returned all
    // the same.
    EXPECT_EQ(failure, "");
    return entries;
}

TServerEntry entry(const std::string &name, const std::string &address, const std::string &password = "",
                   std::uint8_t hasPassword = 0)
{
    TServerEntry e;
    e.Name = name;
    e.Address = address;
    e.Password = password;
    // HasPassword follows the password unless a nonzero byte is given, as with 5 to test that any
    // nonzero value counts as set.
    e.HasPassword = hasPassword ? hasPassword : (password.empty() ? 0 : 1);
    return e;
}

// One entry as it lies in a file; `pwField` is the Password field's length byte and
// text, absent when HasPassword is 0. Filler bytes are 'x', which readers must ignore.
Bytes fileEntry(std::uint8_t nameLen, const std::string &name, std::uint8_t addrLen,
                const std::string &addr, std::uint8_t has, std::uint8_t pwLen = 0,
                const std::string &pw = "")
{
    Bytes b;
    // The length byte is written as given, independent of the text, so a test can declare a length
    // that disagrees with the bytes or exceeds the field.
    auto field = [&](std::uint8_t len, const std::string &text, std::size_t width) {
        b.push_back(len);
        for (std::size_t i = 0; i < width; ++i)
            b.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 'x');
    };
    // Fields of 50, 25 and 20 bytes plus three length bytes and the flag: 1+50+1+25+1 = 78 bytes
    // without a password, 99 with one.
    field(nameLen, name, 50);
    field(addrLen, addr, 25);
    b.push_back(has);
    if (has)
        field(pwLen, pw, 20);
    return b;
}

Bytes count(std::int32_t n)
{
    const auto u = static_cast<std::uint32_t>(n);
    // Little-endian two's complement, so -1 gives FF FF FF FF and 100001 gives A1 86 01 00.
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const Bytes &b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

bool contains(const Bytes &hay, const std::string &needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A fresh folder per test, made by mkdtemp so that parallel runs never share one, and removed with
// everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::string t = (fs::temp_directory_path() / "ostrel-files-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            throw std::runtime_error("mkdtemp");
        path = t;
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(path))
            out.push_back(e.path().filename().string());
        // Sorted, so comparisons do not depend on the order in which the directory lists its
        // entries.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string path;
};

// --- server list ---------------------------------------------------------------

TEST(ServerListFile, EmptyListIsFourZeroBytes)
{
    TempFolder dir;
    RecordingStore store;
    // An empty list is only a count of zero; no password is put.
    SaveServerList(dir.file("empty.orq"), {}, store);
    EXPECT_EQ(readFile(dir.file("empty.orq")), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(load(dir.file("empty.orq"), store).empty());
    EXPECT_TRUE(store.puts.empty());
}

TEST(ServerListFile, WrittenListHoldsNoPasswordAndIsLaidOutAtFullWidth)
{
    TempFolder dir;
    RecordingStore store;
    const std::vector<TServerEntry> list = {entry("Clan \xC4rger", "10.0.0.1:27015", "Geheim\xDF"),
                                            entry("Public", "10.0.0.2:27016")};
    SaveServerList(dir.file("two.orq"), list, store);
    const Bytes b = readFile(dir.file("two.orq"));

    // 181 = 4 for the count, 99 for the entry with a password, and 78 for the one without.
    ASSERT_EQ(b.size(), 181u);
    Bytes expected = cat({count(2)});
    auto field = [&](const std::string &text, std::size_t width) {
        expected.push_back(static_cast<std::uint8_t>(text.size()));
        // The writer fills unused field bytes with zeros; the reader tests use 'x' instead to show
        // that filler is ignored.
        for (std::size_t i = 0; i < width; ++i)
            expected.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    };
    field("Clan \xC4rger", 50);
    field("10.0.0.1:27015", 25);
    expected.push_back(1);
    // The Password field is present because HasPassword is set, but its length is 0: the text goes
    // to the store and, as the next check confirms, is not in the file.
    field("", 20);  // the password's field: length 0
    field("Public", 50);
    field("10.0.0.2:27016", 25);
    expected.push_back(0);
    EXPECT_EQ(b, expected);
    EXPECT_FALSE(contains(b, "Geheim"));
    EXPECT_EQ(store.puts, (std::vector<RecordingStore::Call>{{"Clan \xC4rger", "10.0.0.1:27015", "Geheim\xDF"}}));

    // Read back: the password comes from the store under the same key.
    const auto loaded = load(dir.file("two.orq"), store);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].Name, "Clan \xC4rger");
    EXPECT_EQ(loaded[0].HasPassword, 1);
    EXPECT_EQ(loaded[0].Password, "Geheim\xDF");
    EXPECT_EQ(loaded[1].Address, "10.0.0.2:27016");
    EXPECT_EQ(loaded[1].HasPassword, 0);
    EXPECT_TRUE(loaded[1].Password.empty());
    EXPECT_EQ(store.gets, (std::vector<RecordingStore::Call>(2, {"Clan \xC4rger", "10.0.0.1:27015", ""})))
        << "only the entry with a password asks the store, once to save and once to load";
}

TEST(ServerListFile, LongTextsAreCutToTheirFields)
{
    TempFolder dir;
    RecordingStore store;
    const std::string name(60, 'n'), address(30, 'a'), password(25, 'p');
    SaveServerList(dir.file("long.orq"), {entry(name, address, password)}, store);
    // 4 + 99: texts longer than their fields are cut, not refused, and the entry keeps its full
    // width.
    EXPECT_EQ(readFile(dir.file("long.orq")).size(), 4u + 99u);
    const auto loaded = load(dir.file("long.orq"), store);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Name, name.substr(0, 50));
    EXPECT_EQ(loaded[0].Address, address.substr(0, 25));
    EXPECT_EQ(loaded[0].Password, password.substr(0, 20));
}

// A nonzero password length means the text lies in the file and the store is not asked; length 0
// with HasPassword set means the store is asked under (Name, Address). lookups counts the keys
// asked for.
TEST(ServerListFile, ReadingFollowsTheFieldsAndTheStore)
{
    RecordingStore store;
    store.stored[{"Stored", "10.0.0.3:1"}] = "ausDemSpeicher";
    const struct {
        const char *what;
        Bytes bytes;
        std::vector<TServerEntry> expected;
        std::size_t lookups;
    } cases[] = {
        {"a 0-byte file is an empty list", {}, {}, 0},
        {"passwords as text are read with them",
         cat({count(2), fileEntry(1, "A", 10, "10.0.0.1:1", 1, 6, "geheim"),
              fileEntry(1, "B", 10, "10.0.0.2:1", 1, 20, std::string(20, 'z'))}),
         {entry("A", "10.0.0.1:1", "geheim"), entry("B", "10.0.0.2:1", std::string(20, 'z'))}, 0},
        {"a length-0 password is taken from the store",
         cat({count(1), fileEntry(6, "Stored", 10, "10.0.0.3:1", 1, 0)}),
         {entry("Stored", "10.0.0.3:1", "ausDemSpeicher")}, 1},
        {"a length-0 password the store lacks loads without one",
         cat({count(1), fileEntry(7, "Missing", 10, "10.0.0.4:1", 1, 0)}),
         {entry("Missing", "10.0.0.4:1")}, 1},
        {"HasPassword 5 counts as set",
         cat({count(2), fileEntry(1, "F", 10, "10.0.0.5:1", 5, 4, "five"),
              fileEntry(6, "Stored", 10, "10.0.0.3:1", 5, 0)}),
         {entry("F", "10.0.0.5:1", "five", 5), entry("Stored", "10.0.0.3:1", "ausDemSpeicher", 5)}, 1},
        {"bytes after the last entry are ignored",
         cat({count(1), fileEntry(1, "C", 10, "10.0.0.6:1", 0), Bytes(150, 0xEE)}),
         {entry("C", "10.0.0.6:1")}, 0},
        {"an entry without password is 78 bytes, the next starts right after",
         cat({count(2), fileEntry(1, "D", 10, "10.0.0.7:1", 0), fileEntry(1, "E", 10, "10.0.0.8:1", 0)}),
         {entry("D", "10.0.0.7:1"), entry("E", "10.0.0.8:1")}, 0},
        {"empty texts at full length limits",
         cat({count(1), fileEntry(0, "", 25, std::string(25, '9'), 0)}),
         {entry("", std::string(25, '9'))}, 0},
    };
    for (const auto &c : cases) {
        store.gets.clear();
        // The path is only used in messages; bytes are decoded directly, with no file opened.
        const auto got = DecodeServerList(c.bytes, "list.orq", &store);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Name, c.expected[i].Name) << c.what;
            EXPECT_EQ(got[i].Address, c.expected[i].Address) << c.what;
            EXPECT_EQ(got[i].HasPassword, c.expected[i].HasPassword) << c.what;
            EXPECT_EQ(got[i].Password, c.expected[i].Password) << c.what;
            // Nothing of the filler reaches an entry.
            EXPECT_EQ(got[i].Name.bytes(), c.expected[i].Name.bytes()) << c.what;
        }
        // In the HasPassword 5 case only "Stored" is looked up, because "F" carries its password
        // text in the file.
        EXPECT_EQ(store.gets.size(), c.lookups) << c.what;
    }
}

// Every message must hold the path and the fault text; find allows further context around them.
TEST(ServerListFile, BrokenFilesNameTheFileAndTheFault)
{
    // good is 78 bytes; the 50-byte prefix of the first case ends inside its Name field.
    const Bytes good = fileEntry(1, "A", 10, "10.0.0.1:1", 0);
    const Bytes withPw = fileEntry(1, "A", 10, "10.0.0.1:1", 1, 2, "pw");
    const struct {
        const char *what;
        Bytes bytes;
        const char *fault;
    } cases[] = {
        {"negative count", count(-1), "negative Anzahl -1"},
        {"negative count with entries", cat({count(INT_MIN), good}), "negative Anzahl -2147483648"},
        {"ends inside the count", {1, 0, 0}, "endet innerhalb der Anzahl"},
        {"one byte", {0}, "endet innerhalb der Anzahl"},
        {"ends inside the first entry", cat({count(1), Bytes(good.begin(), good.begin() + 50)}),
         "endet innerhalb von Eintrag 1 von 1"},
        {"count promises more entries", cat({count(3), good, good}), "endet innerhalb von Eintrag 3 von 3"},
        {"huge count", cat({count(INT_MAX), good}), "Anzahl 2147483647 (h\xF6" "chstens 100000)"},
        {"count one above the bound", cat({count(100001), good}), "Anzahl 100001 (h\xF6" "chstens 100000)"},
        {"count at the bound, the entries missing", cat({count(100000), good}), "endet innerhalb von Eintrag 2 von 100000"},
        {"ends inside the Password field", cat({count(1), Bytes(withPw.begin(), withPw.end() - 1)}),
         "endet innerhalb von Eintrag 1 von 1"},
        {"Name length 51", cat({count(1), fileEntry(51, "N", 10, "10.0.0.1:1", 0)}),
         "Eintrag 1: Name hat die L\xE4nge 51 (h\xF6" "chstens 50)"},
        {"Address length 26", cat({count(2), good, fileEntry(1, "B", 26, "10.0.0.2:1", 0)}),
         "Eintrag 2: Address hat die L\xE4nge 26 (h\xF6" "chstens 25)"},
        {"Password length 21", cat({count(1), fileEntry(1, "A", 10, "10.0.0.1:1", 1, 21, "p")}),
         "Eintrag 1: Password hat die L\xE4nge 21 (h\xF6" "chstens 20)"},
        {"length byte 255", cat({count(1), fileEntry(255, "A", 10, "10.0.0.1:1", 0)}),
         "Name hat die L\xE4nge 255"},
    };
    // The fault texts are German message fragments held as bytes; they are matched, not read here.
    RecordingStore store;
    for (const auto &c : cases) {
        try {
            DecodeServerList(c.bytes, "/srv/lists/broken.orq", &store);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exception &e) {
            const std::string m = e.what();
            // The path in the message shows which of several list files is broken.
            EXPECT_NE(m.find("/srv/lists/broken.orq"), std::string::npos) << c.what << ": " << m;
            EXPECT_NE(m.find(c.fault), std::string::npos) << c.what << ": " << m;
        }
    }
}

TEST(ServerListFile, LoadAndSaveReportFileErrors)
{
    TempFolder dir;
    RecordingStore store;
    try {
        load(dir.file("none.orq"), store);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        // The exact text is "Cannot open file " plus the path as given.
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.file("none.orq"));
    }
    try {
        SaveServerList(dir.file("no-folder/list.orq"), {entry("A", "1.2.3.4:5")}, store);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        // A missing parent folder is reported as a create failure, with the path as given.
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir.file("no-folder/list.orq"));
    }
}

TEST(ServerListFile, StoreThatFailsKeepsThePreviousFile)
{
    TempFolder dir;
    RecordingStore store;
    const std::string path = dir.file("list.orq");
    SaveServerList(path, {entry("Old", "10.0.0.1:1")}, store);
    const Bytes before = readFile(path);
    // The new entry carries a password, so this save needs the store; readFile then compares the
    // whole file with the earlier bytes.
    store.failing = true;
    EXPECT_THROW(SaveServerList(path, {entry("New", "10.0.0.2:1", "pw")}, store), Exception);
    EXPECT_EQ(readFile(path), before);
}

TEST(ServerListFile, StoreThatFailsOnReadingCostsThePasswordsNotTheList)
{
    TempFolder dir;
    RecordingStore store;
    store.failing = true;
    const std::string path = dir.file("list.orq");
    // A and C have HasPassword set with length 0 and need the store; B needs nothing; D lies
    // beyond the count.
    writeFile(path, cat({count(3), fileEntry(1, "A", 10, "10.0.0.1:1", 1, 0), fileEntry(1, "B", 10, "10.0.0.2:1", 0),
                         fileEntry(1, "C", 10, "10.0.0.3:1", 1, 0), fileEntry(1, "D", 10, "10.0.0.4:1", 1, 4, "text")}));
    std::string failure;
    // count(3) with four entries: the fourth is beyond the count and not read.
    const auto loaded = LoadServerList(path, store, failure);
    // On reading, a failing store does not raise: its message comes back through failure and the
    // list still loads.
    EXPECT_EQ(failure, "Der Passwortspeicher ist nicht erreichbar: test");
    // One batched get for both A and C, so a failing store costs one call per load, not one per
    // entry.
    EXPECT_EQ(store.getCalls, 1) << "one look-up for the whole list";
    ASSERT_EQ(loaded.size(), 3u);
    for (const TServerEntry &e : loaded) {
        EXPECT_EQ(e.HasPassword, 0) << e.Name.str();
        EXPECT_TRUE(e.Password.empty()) << e.Name.str();
    }
}

TEST(ServerListFile, SavingPutsOnlyThePasswordsThatChanged)
{
    TempFolder dir;
    RecordingStore store;
    std::vector<TServerEntry> list;
    // 300 entries with i % 250 in the address; the names differ, so all 300 keys stay distinct.
    for (int i = 0; i < 300; ++i)
        list.push_back(entry("Server " + std::to_string(i), "10.0.1." + std::to_string(i % 250) + ":27015",
                             "pw" + std::to_string(i)));
    const std::string path = dir.file("big.orq");
    SaveServerList(path, list, store);
    EXPECT_EQ(store.puts.size(), 300u);
    EXPECT_EQ(store.putCalls, 1) << "one call for all the passwords";

    store.puts.clear();
    store.putCalls = store.getCalls = 0;
    SaveServerList(path, list, store);
    // The unchanged list is compared with the store through one get, and nothing is put.
    EXPECT_EQ(store.putCalls, 0) << "nothing changed, nothing is put";
    EXPECT_EQ(store.getCalls, 1);

    // Only this entry's password changes, so only its key is put.
    list[7].Password = "neu";
    SaveServerList(path, list, store);
    EXPECT_EQ(store.puts, (std::vector<RecordingStore::Call>{{"Server 7", "10.0.1.7:27015", "neu"}}));
}

TEST(ServerListFile, DeleteServerKeepsTheOrder)
{
    // DeleteServer removes the entry at the index and moves the later ones down.
    std::vector<TServerEntry> list = {entry("A", "1:1"), entry("B", "2:2"), entry("C", "3:3")};
    DeleteServer(list, 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "A");
    EXPECT_EQ(list[1].Name, "C");
    DeleteServer(list, 1);
    DeleteServer(list, 0);
    EXPECT_TRUE(list.empty());
}

// A tiny file system of the test's own, in a mount namespace of its own so it goes away
// with the test process. Needs the right to mount; the test skips without it.
class TinyFileSystem {
public:
    explicit TinyFileSystem(const std::string &at) : m_at(at)
    {
        // The calls run in order and stop at the first failure. Remounting "/" as recursive and
        // private keeps the tmpfs from propagating out of the new namespace. 16 KiB and 64 inodes
        // make the file system small enough to fill.
        m_mounted = ::unshare(CLONE_NEWNS) == 0 &&
                    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=16k,nr_inodes=64") == 0;
    }
    ~TinyFileSystem()
    {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Fills the rest of the file system.
    void fill() const
    {
        std::ofstream f(m_at + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Up to 64 blocks of 4 KiB, stopping at the first failed write, which is far more than the
        // 16 KiB limit.
        for (int i = 0; i < 64 && f; ++i)
            f.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
    }
    bool makeReadOnly() const
    {
        // A read-only remount makes every create fail while existing files stay readable.
        return ::mount("tmpfs", m_at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_at;
    bool m_mounted = false;
};

// A full file system lets the new file be created but not written; a read-only one refuses the
// create. Each case expects its own message prefix.
TEST(FailedWrites, KeepThePreviousFileAndRaise)
{
    const struct {
        const char *what;
        bool full;
        const char *message;
    } cases[] = {
        {"full file system", true, "Cannot write file "},
        {"read-only file system", false, "Cannot create file "},
    };
    for (const auto &c : cases) {
        TempFolder dir;
        TinyFileSystem tiny(dir.path);
        // Without the right to mount there is no file system to fill, so the test is skipped
        // instead of failing.
        if (!tiny.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here";
        RecordingStore store;
        const std::string list = dir.file("list.orq"), config = dir.file("config.dat");
        SaveServerList(list, {entry("Old", "10.0.0.1:1", "pw")}, store);
        TOptions old;
        old.ReplyTimeout = 3000;
        SaveOptions(config, old);
        const Bytes listBefore = readFile(list), configBefore = readFile(config);
        if (c.full)
            tiny.fill();
        else
            ASSERT_TRUE(tiny.makeReadOnly()) << c.what;
        // The folder's contents after filling, so a temporary file left by a failed save would
        // show as an extra name.
        const auto namesFilled = dir.names();

        // 40 entries with passwords make 4 + 40*99 = 3964 bytes, more than can be written there.
        std::vector<TServerEntry> big(40, entry("New server with a long name", "10.0.0.2:27015", "neu"));
        try {
            SaveServerList(list, big, store);
            ADD_FAILURE() << c.what << ": no exception for the list";
        } catch (const Exception &e) {
            // rfind with position 0 tests that the message starts with the prefix and the path; a
            // system reason may follow.
            EXPECT_EQ(std::string(e.what()).rfind(c.message + list, 0), 0u) << c.what << ": " << e.what();
        }
        TOptions changed;
        changed.StandardListPath = std::string(200, 'p');
        try {
            SaveOptions(config, changed);
            ADD_FAILURE() << c.what << ": no exception for the options";
        } catch (const Exception &e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message + config, 0), 0u) << c.what << ": " << e.what();
        }
        EXPECT_EQ(readFile(list), listBefore) << c.what;
        EXPECT_EQ(readFile(config), configBefore) << c.what;
        EXPECT_EQ(dir.names(), namesFilled) << c.what << ": a temporary file was left behind";
    }
}

// --- options file -----------------------------------------------------------------

Bytes optionsBytes(std::uint8_t load, const std::string &path, std::uint8_t combo, std::int32_t timeout,
                   std::uint8_t query, std::int32_t number, std::uint8_t tray, char filler = 0)
{
    // Layout: load flag, path length, 255 path bytes, combo flag, 4-byte timeout, query flag,
    // 4-byte server number, tray flag: 1+1+255+1+4+1+4+1 = 268 bytes.
    Bytes b{load, static_cast<std::uint8_t>(path.size())};
    for (std::size_t i = 0; i < 255; ++i)
        b.push_back(i < path.size() ? static_cast<std::uint8_t>(path[i]) : static_cast<std::uint8_t>(filler));
    b.push_back(combo);
    const Bytes t = count(timeout), n = count(number);
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(query);
    b.insert(b.end(), n.begin(), n.end());
    b.push_back(tray);
    return b;
}

TEST(OptionsFile, DefaultsEncodeTo268Bytes)
{
    const TOptions o;
    EXPECT_EQ(o.StandardListPath, "none");
    EXPECT_EQ(o.ReplyTimeout, 5000);
    EXPECT_EQ(o.StartupServerNumber, -1);
    // The default path "none" is stored as its four bytes, and the number -1 as FF FF FF FF.
    EXPECT_EQ(EncodeOptions(o), optionsBytes(0, "none", 0, 5000, 0, -1, 0));
}

TEST(OptionsFile, EveryFieldAtItsOffset)
{
    TOptions o;
    o.LoadListOnStartup = 1;
    o.StandardListPath = "/home/op/server.orq";
    o.ComboShowsName = 1;
    o.ReplyTimeout = 7500;
    o.QueryOnStartup = 1;
    // Four distinct bytes make the byte order visible: the field holds 04 03 02 01.
    o.StartupServerNumber = 0x01020304;
    o.TrayIconEnabled = 1;
    const Bytes b = EncodeOptions(o);
    ASSERT_EQ(b.size(), 268u);
    EXPECT_EQ(b, optionsBytes(1, "/home/op/server.orq", 1, 7500, 1, 0x01020304, 1));
    TOptions back;
    DecodeOptions(b, back);
    // Decoding and encoding again gives the same 268 bytes, so no field is lost or moved.
    EXPECT_EQ(EncodeOptions(back), b);
}

// A field is taken only when all its bytes are present. Offsets counted from 0: the path ends at
// 256, the combo flag is at 257, the timeout spans 258 to 261, the query flag is at 262, the
// number spans 263 to 266, and the tray flag is at 267. first(261), for example, holds the combo
// flag but only three timeout bytes.
TEST(OptionsFile, ShortAndLongFilesTakeTheFieldsWhollyInside)
{
    // The filler 'q' after the path shows up in bytes() if more than the length byte's count is
    // read.
    const Bytes full = optionsBytes(7, "C:\\liste.orq", 2, 3000, 9, 4, 5, 'q');
    auto first = [&](std::size_t n) { return Bytes(full.begin(), full.begin() + static_cast<long>(n)); };
    const TOptions d;
    const struct {
        const char *what;
        Bytes bytes;
        TOptions expected;
    } cases[] = {
        {"1 byte: only LoadListOnStartup", first(1), [&] { TOptions o; o.LoadListOnStartup = 7; return o; }()},
        {"cut inside the path: it keeps its default", first(100), [&] { TOptions o; o.LoadListOnStartup = 7; return o; }()},
        {"257 bytes: the path is taken", first(257),
         [&] { TOptions o; o.LoadListOnStartup = 7; o.StandardListPath = "C:\\liste.orq"; return o; }()},
        {"cut inside ReplyTimeout", first(261),
         [&] { TOptions o; o.LoadListOnStartup = 7; o.StandardListPath = "C:\\liste.orq"; o.ComboShowsName = 2; return o; }()},
        {"cut inside StartupServerNumber", first(266),
         [&] { TOptions o; o.LoadListOnStartup = 7; o.StandardListPath = "C:\\liste.orq"; o.ComboShowsName = 2;
               o.ReplyTimeout = 3000; o.QueryOnStartup = 9; return o; }()},
        {"267 bytes: all but the tray flag", first(267),
         [&] { TOptions o; o.LoadListOnStartup = 7; o.StandardListPath = "C:\\liste.orq"; o.ComboShowsName = 2;
               o.ReplyTimeout = 3000; o.QueryOnStartup = 9; o.StartupServerNumber = 4; return o; }()},
        {"268 bytes: all", full,
         [&] { TOptions o; o.LoadListOnStartup = 7; o.StandardListPath = "C:\\liste.orq"; o.ComboShowsName = 2;
               o.ReplyTimeout = 3000; o.QueryOnStartup = 9; o.StartupServerNumber = 4; o.TrayIconEnabled = 5; return o; }()},
        {"300 bytes: read as its first 268", cat({full, Bytes(32, 0xFF)}),
         [&] { TOptions o; o.LoadListOnStartup = 7; o.StandardListPath = "C:\\liste.orq"; o.ComboShowsName = 2;
               o.ReplyTimeout = 3000; o.QueryOnStartup = 9; o.StartupServerNumber = 4; o.TrayIconEnabled = 5; return o; }()},
        {"0 bytes: nothing changes", {}, d},
    };
    for (const auto &c : cases) {
        TOptions o;
        DecodeOptions(c.bytes, o);
        EXPECT_EQ(EncodeOptions(o), EncodeOptions(c.expected)) << c.what;
        EXPECT_EQ(o.StandardListPath.bytes(), c.expected.StandardListPath.bytes()) << c.what << ": filler read";
    }
}

// The stored timeout is clamped to 1000..10000 milliseconds; INT_MIN and INT_MAX show no overflow
// on the way.
TEST(OptionsFile, ReplyTimeoutIsBroughtIntoRange)
{
    const struct {
        std::int32_t stored, expected;
    } cases[] = {
        {0, 1000}, {999, 1000}, {1000, 1000}, {1001, 1001}, {9999, 9999},
        {10000, 10000}, {10001, 10000}, {-1, 1000}, {INT_MIN, 1000}, {INT_MAX, 10000},
    };
    for (const auto &c : cases) {
        TOptions o;
        DecodeOptions(optionsBytes(0, "none", 0, c.stored, 0, -1, 0), o);
        EXPECT_EQ(o.ReplyTimeout, c.expected) << c.stored;
    }
}

TEST(OptionsFile, LoadAndSaveThroughTheFile)
{
    TempFolder dir;
    const std::string path = dir.file("config.dat");

    TOptions untouched;
    untouched.ReplyTimeout = 4321;
    try {
        LoadOptions(path, untouched);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
    }
    // A load that cannot open the file changes nothing in the options.
    EXPECT_EQ(untouched.ReplyTimeout, 4321);

    // The path is trimmed of blanks and control characters, in memory and in the file.
    TOptions o;
    o.StandardListPath = " \t/srv/mit blank/liste.orq \r\n";
    o.ReplyTimeout = 2000;
    SaveOptions(path, o);
    EXPECT_EQ(o.StandardListPath, "/srv/mit blank/liste.orq");
    const Bytes b = readFile(path);
    EXPECT_EQ(b, optionsBytes(0, "/srv/mit blank/liste.orq", 0, 2000, 0, -1, 0));
    TOptions back;
    LoadOptions(path, back);
    EXPECT_EQ(back.StandardListPath, "/srv/mit blank/liste.orq");
    EXPECT_EQ(back.ReplyTimeout, 2000);

    // A file that cannot be created leaves the path in memory as it was.
    TOptions unsaved;
    unsaved.StandardListPath = " /srv/liste.orq ";
    // Trimming is applied to the options only when the save succeeds.
    EXPECT_THROW(SaveOptions(path + ".missing/config.dat", unsaved), Exception);
    EXPECT_EQ(unsaved.StandardListPath, " /srv/liste.orq ");

    // "none" is stored like any other path; a path longer than 255 is cut, then trimmed.
    TOptions none;
    SaveOptions(path, none);
    EXPECT_EQ(readFile(path), optionsBytes(0, "none", 0, 5000, 0, -1, 0));
    TOptions longPath;
    // Assignment keeps 255 characters: 250 'a' and 5 blanks, with 'b' lost. Saving then trims the
    // blanks, leaving 250 'a' both in memory and in the file.
    longPath.StandardListPath = std::string(250, 'a') + std::string(10, ' ') + "b";
    EXPECT_EQ(longPath.StandardListPath.size(), 255u);
    SaveOptions(path, longPath);
    EXPECT_EQ(longPath.StandardListPath, std::string(250, 'a'));
    EXPECT_EQ(readFile(path), optionsBytes(0, std::string(250, 'a'), 0, 5000, 0, -1, 0));
    const std::string full(255, 'z');
    // "beyond" is lost at assignment; the field holds the 255 'z' that the file then holds.
    longPath.StandardListPath = full + "beyond";
    SaveOptions(path, longPath);
    EXPECT_EQ(readFile(path), optionsBytes(0, full, 0, 5000, 0, -1, 0));
}

// --- how the writers put a file in place --------------------------------------------

// The two writers of the console; the companion's log writer is tested with its window.
struct Writer {
    const char *what;
    std::function<void(const std::string &path, int version)> save;  // version: what to write
};

// Each version gives different bytes: the entry's name holds the number for the list, and
// ReplyTimeout is 1000+version for config.dat.
const Writer kWriters[] = {
    {"server list",
     [](const std::string &path, int version) {
         RecordingStore store;
         SaveServerList(path, {entry("Server " + std::to_string(version), "10.0.0.1:1")}, store);
     }},
    {"config.dat",
     [](const std::string &path, int version) {
         TOptions o;
         o.ReplyTimeout = 1000 + version;
         SaveOptions(path, o);
     }},
};

// What version v of each writer's file holds.
Bytes written(const Writer &w, int version)
{
    TempFolder dir;
    w.save(dir.file("f"), version);
    return readFile(dir.file("f"));
}

TEST(Writers, ANewFileGetsTheModeOfTheUmaskAnExistingOneKeepsItsMode)
{
    for (const Writer &w : kWriters) {
        TempFolder dir;
        const std::string path = dir.file("file");
        {
            testsupport::Umask mask(077);
            w.save(path, 1);
        }
        // A new file gets 0666 less the umask: 077 gives 0600 and 022 gives 0644.
        EXPECT_EQ(testsupport::ModeOf(path.c_str()), 0600) << w.what;
        {
            testsupport::Umask mask(022);
            ASSERT_EQ(::unlink(path.c_str()), 0);
            w.save(path, 1);
            EXPECT_EQ(testsupport::ModeOf(path.c_str()), 0644) << w.what;
            // An existing file's 0640 must survive the next save, although the umask 022 would
            // give 0644.
            ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
            w.save(path, 2);
        }
        EXPECT_EQ(testsupport::ModeOf(path.c_str()), 0640) << w.what;
        EXPECT_EQ(readFile(path), written(w, 2)) << w.what;
    }
}

TEST(Writers, ASymbolicLinkKeepsPointingAtTheSavedFile)
{
    for (const Writer &w : kWriters) {
        TempFolder dir;
        fs::create_directory(dir.file("real"));
        const std::string target = dir.file("real/file"), link = dir.file("link"), chain = dir.file("chain");
        w.save(target, 1);
        // The relative target is resolved from the link's own folder, not from the working
        // directory.
        fs::create_symlink("real/file", link);  // relative to the link's folder
        fs::create_symlink(link, chain);
        w.save(chain, 2);
        EXPECT_TRUE(fs::is_symlink(link)) << w.what;
        EXPECT_TRUE(fs::is_symlink(chain)) << w.what;
        EXPECT_EQ(readFile(target), written(w, 2)) << w.what;
        // A link to a file that does not exist yet makes it.
        fs::create_symlink("real/new", dir.file("dangling"));
        w.save(dir.file("dangling"), 3);
        EXPECT_TRUE(fs::is_symlink(dir.file("dangling"))) << w.what;
        EXPECT_EQ(readFile(dir.file("real/new")), written(w, 3)) << w.what;
        // ".." after a folder link leaves the folder the link points at, as the kernel walks it.
        fs::create_directory(dir.file("real/sub"));
        fs::create_symlink("real/sub", dir.file("deep"));
        // deep points at real/sub, so ".." leads to real, and the path names real/file, the same
        // file as target.
        w.save(dir.file("deep/../file"), 4);
        EXPECT_EQ(readFile(target), written(w, 4)) << w.what;
        // The links are still links and no temporary or extra file was left beside them.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"chain", "dangling", "deep", "link", "real"})) << w.what;
    }
}

// A folder of mode 0555 takes no new file. The existing writable file must therefore be
// overwritten as it is: the same inode, cut to the new length.
TEST(Writers, AWritableFileInAFolderThatTakesNoNewFileIsSavedInPlace)
{
    for (const Writer &w : kWriters) {
        TempFolder dir;
        fs::create_directory(dir.file("locked"));
        const std::string path = dir.file("locked/file"), other = dir.file("locked/other");
        // Longer than what is saved next: an overwrite that keeps the old length shows its tail.
        writeFile(path, Bytes(4096, 'x'));
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
        {
            testsupport::PermissionsApply asUser;
            EXPECT_NO_THROW(w.save(path, 2)) << w.what;
            // A file that does not exist cannot be made there.
            EXPECT_THROW(w.save(other, 2), ECreateFileError) << w.what;
        }
        ::chmod(dir.file("locked").c_str(), 0755);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // Same inode: the file was written where it stood, not replaced by a new one.
        EXPECT_EQ(after.st_ino, before.st_ino) << w.what << ": not written in place";
        EXPECT_EQ(readFile(path), written(w, 2)) << w.what;
        // The only entry left in the folder is the file itself.
        EXPECT_EQ(fs::directory_iterator(dir.file("locked"))->path().filename(), "file");
    }
}

// Only the first case refuses: a sticky, world-writable folder holding a link owned by neither the
// saver nor the folder's owner. Changing the mode, the folder owner or the link owner makes it
// followed again.
TEST(Writers, ALinkPlantedInASharedStickyFolderIsNotFollowed)
{
    // The tests run as root; kOther owns the planted links and, in one case, the folder.
    constexpr uid_t kOther = 54321;
    const struct {
        const char *name;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    } kCases[] = {
        {"another user's link in a sticky world-writable folder", 01777, 0, kOther, false},
        {"our own link there", 01777, 0, 0, true},
        {"our own link in a sticky world-writable folder of another user", 01777, kOther, 0, true},
        {"the folder owner's link there", 01777, kOther, kOther, true},
        {"another user's link in a folder that is not sticky", 0777, 0, kOther, true},
        {"another user's link in a sticky folder that others cannot write", 01755, 0, kOther, true},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    for (const Writer &w : kWriters)
        for (const auto &c : kCases) {
            const std::string what = std::string(w.what) + ", " + c.name;
            TempFolder dir;
            const std::string shared = dir.file("shared"), target = dir.file("real/x.orq");
            fs::create_directory(dir.file("real"));
            writeFile(target, {1, 2, 3});
            ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
            ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
            const std::string link = shared + "/link", folderLink = shared + "/d";
            // An absolute target, so the link works from any path it is reached through.
            fs::create_symlink(target, link);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
            // A link to a folder, met on the way to the file.
            fs::create_symlink(dir.file("real"), folderLink);
            ASSERT_EQ(::lchown(folderLink.c_str(), c.linkOwner, 0), 0);
            // The refusal must hold for a link reached through another one too.
            fs::create_symlink(link, dir.file("chain"));
            fs::create_symlink(shared + "/d/x.orq", dir.file("chain to the folder link"));
            // Four routes: the link itself, a chain to it, a path through the folder link, and a
            // chain to such a path.
            for (const std::string &through :
                 {link, dir.file("chain"), folderLink + "/x.orq", dir.file("chain to the folder link")}) {
                if (c.followed) {
                    EXPECT_NO_THROW(w.save(through, 2)) << what << ", " << through;
                    EXPECT_EQ(readFile(target), written(w, 2)) << what << ", " << through;
                } else {
                    try {
                        w.save(through, 2);
                        ADD_FAILURE() << what << ", " << through << ": saved";
                    } catch (const ECreateFileError &e) {
                        // The refusal names the path as given, not the link's target.
                        EXPECT_STREQ(e.what(), ("Cannot create file " + through).c_str()) << what;
                    }
                    EXPECT_EQ(readFile(target), (Bytes{1, 2, 3})) << what << ", " << through;
                }
                EXPECT_TRUE(fs::is_symlink(link)) << what;
                EXPECT_TRUE(fs::is_symlink(folderLink)) << what;
                EXPECT_EQ(dir.names(), (std::vector<std::string>{"chain", "chain to the folder link", "real", "shared"}))
                    << what << ", " << through;
                // The target's bytes are restored so that the next route starts from the same
                // file.
                writeFile(target, {1, 2, 3});
            }
            // Nothing but the file itself was made or left in its folder.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), fs::directory_iterator()), 1) << what;
        }
}

// Temporary files are named after the saved file, ".file.save-" plus a suffix. A stale one for
// this file is removed; one held under flock, and those of other files, stay.
TEST(Writers, WhatAKilledSaveLeftIsRemovedByTheNextSave)
{
    for (const Writer &w : kWriters) {
        TempFolder dir;
        const std::string path = dir.file("file");
        writeFile(dir.file(".file.save-AbCd1234"), {1, 2, 3});  // left by a killed save
        // One that a running save holds locked stays.
        const int held = ::open(dir.file(".file.save-running").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(held, 0);
        // The exclusive lock stands for a save still running in another process.
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        writeFile(dir.file(".other.save-AbCd1234"), {1});  // another file's
        w.save(path, 1);
        ::close(held);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{".file.save-running", ".other.save-AbCd1234", "file"}))
            << w.what;
    }
}

TEST(Writers, OnlyARegularFileIsReplaced)
{
    for (const Writer &w : kWriters) {
        TempFolder dir;
        const std::string fifo = dir.file("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_THROW(w.save(fifo, 1), ECreateFileError) << w.what;
        EXPECT_THROW(w.save(dir.path, 1), ECreateFileError) << w.what;
        EXPECT_EQ(testsupport::ModeOf(fifo.c_str()), 0600);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo"})) << w.what;
    }
}

// Only regular files are read. For the options, only their 268 bytes are read; for a list, only as
// far as its count goes.
TEST(Readers, OnlyARegularFileIsReadAndOnlyAsFarAsItsFieldsGo)
{
    TempFolder dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(60);  // an open that waits for the FIFO's writer would wait for ever
    // A FIFO, a directory and /dev/zero, whose bytes never end, must all raise rather than be
    // read.
    for (const std::string &path : {fifo, dir.path, std::string("/dev/zero")}) {
        TOptions o;
        EXPECT_THROW(LoadOptions(path, o), Exception) << path;
        std::string failure;
        RecordingStore store;
        EXPECT_THROW(LoadServerList(path, store, failure), Exception) << path;
    }
    ::alarm(0);
    // A sparse file of 1 GB: only the 268 bytes of the fields are read.
    const std::string big = dir.file("config.dat");
    writeFile(big, optionsBytes(1, "/srv/liste.orq", 1, 2000, 0, -1, 1));
    // Sparse, so the 1 GiB takes no disk space; the read must stop after the fields.
    fs::resize_file(big, 1ull << 30);
    TOptions o;
    LoadOptions(big, o);
    EXPECT_EQ(o.StandardListPath, "/srv/liste.orq");
    EXPECT_EQ(o.ReplyTimeout, 2000);
    EXPECT_EQ(o.TrayIconEnabled, 1);

    // A server list of 1 GB: only as far as its count announces.
    const struct {
        const char *name;
        Bytes head;
        std::size_t entries;
    } kLists[] = {
        {"count 0", {0, 0, 0, 0}, 0},
        {"count 1 of 78 bytes", EncodeServerList({entry("a", "10.0.0.1:1")}), 1},
    };
    for (const auto &l : kLists) {
        const std::string orq = dir.file("big.orq");
        writeFile(orq, l.head);
        fs::resize_file(orq, 1ull << 30);
        const long long before = testsupport::BytesReadSoFar();
        ASSERT_GE(before, 0);
        std::string failure;
        RecordingStore store;
        EXPECT_EQ(LoadServerList(orq, store, failure).size(), l.entries) << l.name;
        // Fewer than 1 MiB read from a 1 GiB file shows that the load stops after the entries the
        // count announces.
        EXPECT_LT(testsupport::BytesReadSoFar() - before, 1 << 20) << l.name;
    }

    // A count beyond any operator's list, in a file as long as that count claims: refused
    // from the count alone.
    const std::string huge = dir.file("huge.orq");
    writeFile(huge, count(INT_MAX));
    // 4 + INT_MAX*99 bytes is the size the count would need if every entry had a password, so the
    // file's length alone cannot reveal the count as false.
    fs::resize_file(huge, 4 + std::uintmax_t{INT_MAX} * 99);
    const long long before = testsupport::BytesReadSoFar();
    ASSERT_GE(before, 0);
    std::string failure;
    RecordingStore store;
    // The count exceeds the 100000 bound, so the load must raise before reading any entry.
    EXPECT_THROW(LoadServerList(huge, store, failure), Exception);
    EXPECT_LT(testsupport::BytesReadSoFar() - before, 1 << 20);
}

}  // namespace
