/*
 * Table tests for the reply decoders for rules, players, details, text replies and rcon refusals.
 * Each row is a reply built with the fake helpers or by hand, with an optional cut length.
 * decodeBoth runs the decoder on the bytes in place and on an exact-length heap copy, so a read
 * past the length shows up either as extra data or as a sanitizer error. Records start with stale
 * values, so a test sees which fields the decoder wrote and which it left. caseName turns row
 * names into test names.
 */
#include "datafuncs.h"

#include "fake_game_server.h"
#include "refusal_cases.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using fake::Bytes;

Bytes concat(Bytes a, const Bytes &b)
{
    // a is taken by value, so the caller's bytes stay untouched and b is appended to the copy.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes le32(std::int32_t v)
{
    // Little-endian through the unsigned value: -2 gives FE FF FF FF, 7 gives 07 00 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

// Runs a decoder twice on the first len bytes of a reply: once inside the whole reply,
// whose later bytes would decode into more data if the decoder read past len, and once
// on a heap copy of exactly len bytes, where the sanitizer build catches such a read.
template <typename Decode>
void decodeBoth(const Bytes &reply, int len, Decode decode)
{
    const auto n = len < 0 ? static_cast<int>(reply.size()) : len;
    // A len beyond the reply would make the first decode read past the data; the fatal assertion
    // returns from decodeBoth before that.
    ASSERT_LE(n, static_cast<int>(reply.size()));
    decode(reply.data(), n);
    // The copy holds exactly n bytes, so with n 0 any read at all is out of bounds.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[static_cast<std::size_t>(n)]);
    std::copy(reply.begin(), reply.begin() + n, exact.get());
    decode(exact.get(), n);
}

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// ---------------------------------------------------------------- rules

struct RulesCase {
    const char *name;
    Bytes reply;
    int len;  // -1: the whole reply
    // The Count the decoder must leave, which is not always the number of entries.
    std::int16_t count;
    std::vector<std::pair<std::string, std::string>> entries;
};

const Bytes kTwoRules = fake::rulesReply({{"mp_timelimit", "20"}, {"sv_gravity", "800"}});

// By these rows, the count is a little-endian 16-bit number. A negative one is kept as read, with
// no entries; otherwise Count becomes the number of pairs read (5 in the header with 2 pairs gives
// 2, 7FFF with none gives 0). A pair counts only when its value's zero byte lies inside len, and a
// cut before the count leaves 0. Names and values keep at most 50 bytes, and an empty value reads
// "not set" while an empty name stays empty.
const RulesCase kRules[] = {
    {"two rules as sent", kTwoRules, -1, 2, {{"mp_timelimit", "20"}, {"sv_gravity", "800"}}},
    {"empty value reads as not set", fake::rulesReply({{"mp_timelimit", "20"}, {"sv_password", ""}}), -1, 2,
     {{"mp_timelimit", "20"}, {"sv_password", "not set"}}},
    {"empty name is kept empty", fake::rulesReply({{"", "1"}}), -1, 1, {{"", "1"}}},
    {"count 0: no entries", fake::rulesReply({}), -1, 0, {}},
    {"count FF FF is -1, no entries",
     concat({0xFF, 0xFF, 0xFF, 0xFF, 'E', 0xFF, 0xFF}, fake::bytesOf(std::string("a\0b\0", 4))), -1, -1, {}},
    {"count 00 80 is -32768, no entries",
     concat({0xFF, 0xFF, 0xFF, 0xFF, 'E', 0x00, 0x80}, fake::bytesOf(std::string("a\0b\0", 4))), -1, -32768, {}},
    {"name and value of 60 cut to 50", fake::rulesReply({{repeat('n', 60), repeat('v', 60)}}), -1, 1,
     {{repeat('n', 50), repeat('v', 50)}}},
    {"51 characters cut to 50", fake::rulesReply({{repeat('n', 51), repeat('v', 50)}}), -1, 1,
     {{repeat('n', 50), repeat('v', 50)}}},
    {"code-page bytes unchanged", fake::rulesReply({{"gr\xFC\xDF", "\xE4\xF6"}}), -1, 1, {{"gr\xFC\xDF", "\xE4\xF6"}}},
    {"count above the pairs present: Count is the entries",
     concat({0xFF, 0xFF, 0xFF, 0xFF, 'E', 5, 0}, fake::bytesOf(std::string("a\0" "1\0b\0" "2\0", 8))), -1, 2,
     {{"a", "1"}, {"b", "2"}}},
    {"count 7FFF and no pairs", {0xFF, 0xFF, 0xFF, 0xFF, 'E', 0xFF, 0x7F}, -1, 0, {}},
    // kTwoRules: header 0..6, "mp_timelimit\0" 7..19, "20\0" 20..22, "sv_gravity\0" 23..33,
    // "800\0" 34..37.
    {"cut inside the second name", kTwoRules, 27, 1, {{"mp_timelimit", "20"}}},
    {"cut before the second name's zero byte", kTwoRules, 33, 1, {{"mp_timelimit", "20"}}},
    {"cut after the second name's zero byte", kTwoRules, 34, 1, {{"mp_timelimit", "20"}}},
    {"cut before the last zero byte", kTwoRules, 37, 1, {{"mp_timelimit", "20"}}},
    {"cut inside the first value", kTwoRules, 21, 0, {}},
    {"cut inside the count", kTwoRules, 6, 0, {}},
    {"cut right after the type", kTwoRules, 5, 0, {}},
};

class DecodeRulesTable : public ::testing::TestWithParam<RulesCase> {};

TEST_P(DecodeRulesTable, CountAndEntries)
{
    const RulesCase &c = GetParam();
    decodeBoth(c.reply, c.len, [&](const std::uint8_t *buf, int len) {
        TRuleList list;
        // Starting at 99 shows that a row expecting 0 had Count written, not left alone.
        list.Count = 99;
        DecodeRules(buf, len, list);
        EXPECT_EQ(list.Count, c.count);
        // ASSERT stops the test before the loop can index past Items.
        ASSERT_EQ(list.Items.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(list.Items[i].Name.str(), c.entries[i].first) << i;
            EXPECT_EQ(list.Items[i].Value.str(), c.entries[i].second) << i;
        }
    });
}

// Test names may hold only letters, digits and underscores, so "count 0: no entries" becomes
// "count_0__no_entries"; two names that differ only in other characters would clash. The unsigned
// char cast keeps isalnum defined for bytes above 127.
std::string caseName(const char *name)
{
    std::string s;
    for (const char *p = name; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Rules, DecodeRulesTable, ::testing::ValuesIn(kRules),
                         [](const auto &info) { return caseName(info.param.name); });

// ---------------------------------------------------------------- players

struct PlayersCase {
    const char *name;
    Bytes reply;
    int len;
    std::vector<std::tuple<int, std::string, std::int32_t>> entries;  // index, name, frags
};

// Builds one entry byte by byte: index, name, zero byte, 4 frag bytes, 4 time bytes; "Alice" takes
// 1+5+1+4+4 = 15 bytes, offsets 6..20 in kTwoPlayers.
Bytes playerEntry(std::uint8_t index, const std::string &name, Bytes frags, Bytes time = {1, 2, 3, 4})
{
    Bytes b{index};
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b = concat(b, frags);
    return concat(b, time);
}

// The rows show the order name, frags, index: ("Alice", 10, 1) reads back as index 1 with 10
// frags.
const Bytes kTwoPlayers = fake::playersReply({{"Alice", 10, 1}, {"Bob", -2, 2}});

// One count byte follows 'D', and in every row Count ends as the number of entries read, whatever
// the header says. An entry counts only when its last time byte lies inside len, so a cut at 33
// drops Bob, and a cut before the count gives none.
const PlayersCase kPlayers[] = {
    {"two players as sent", kTwoPlayers, -1, {{1, "Alice", 10}, {2, "Bob", -2}}},
    {"count 0: no entries", fake::playersReply({}), -1, {}},
    {"frags FE FF FF FF are -2",
     concat({0xFF, 0xFF, 0xFF, 0xFF, 'D', 1}, playerEntry(7, "x", {0xFE, 0xFF, 0xFF, 0xFF})), -1, {{7, "x", -2}}},
    {"empty name: frags right after its zero byte",
     concat(concat({0xFF, 0xFF, 0xFF, 0xFF, 'D', 2}, playerEntry(1, "", le32(5))), playerEntry(2, "Zed", le32(6))),
     -1, {{1, "", 5}, {2, "Zed", 6}}},
    {"name of 60 cut to 50", fake::playersReply({{repeat('p', 60), 3, 4}}), -1, {{4, repeat('p', 50), 3}}},
    {"count 255 with two entries: Count is the entries",
     concat(concat({0xFF, 0xFF, 0xFF, 0xFF, 'D', 255}, playerEntry(1, "a", le32(1))), playerEntry(2, "b", le32(2))),
     -1, {{1, "a", 1}, {2, "b", 2}}},
    // kTwoPlayers: header 0..5, Alice 6..20, Bob's index 21, "Bob\0" 22..25, frags 26..29, time 30..33.
    {"cut inside the second name", kTwoPlayers, 24, {{1, "Alice", 10}}},
    {"cut inside the second frags", kTwoPlayers, 28, {{1, "Alice", 10}}},
    {"cut inside the second time", kTwoPlayers, 33, {{1, "Alice", 10}}},
    {"cut after the first entry", kTwoPlayers, 21, {{1, "Alice", 10}}},
    {"cut inside the first name", kTwoPlayers, 9, {}},
    {"cut before the count", kTwoPlayers, 5, {}},
};

class DecodePlayersTable : public ::testing::TestWithParam<PlayersCase> {};

TEST_P(DecodePlayersTable, CountAndEntries)
{
    const PlayersCase &c = GetParam();
    decodeBoth(c.reply, c.len, [&](const std::uint8_t *buf, int len) {
        TQueryPlayerList list;
        list.Count = 99;
        DecodePlayers(buf, len, list);
        EXPECT_EQ(list.Count, c.entries.size());
        ASSERT_EQ(list.Items.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(list.Items[i].Index, std::get<0>(c.entries[i])) << i;
            EXPECT_EQ(list.Items[i].Name.str(), std::get<1>(c.entries[i])) << i;
            EXPECT_EQ(list.Items[i].Frags, std::get<2>(c.entries[i])) << i;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Players, DecodePlayersTable, ::testing::ValuesIn(kPlayers),
                         [](const auto &info) { return caseName(info.param.name); });

TEST(DecodePlayers, TimeBytesCopiedUnchanged)
{
    // The time bytes mix the high bit and extreme values, so sign extension or reordering would
    // show.
    const Bytes reply = concat({0xFF, 0xFF, 0xFF, 0xFF, 'D', 1}, playerEntry(1, "a", le32(0), {0x00, 0x80, 0xFF, 0x7F}));
    TQueryPlayerList list;
    DecodePlayers(reply.data(), static_cast<int>(reply.size()), list);
    ASSERT_EQ(list.Items.size(), 1u);
    EXPECT_EQ(list.Items[0].Time, (std::array<std::uint8_t, 4>{0x00, 0x80, 0xFF, 0x7F}));
}

// ---------------------------------------------------------------- details

fake::Details modDetails()
{
    // Every mod value differs from its default, and the negative version checks that it is read as
    // signed.
    fake::Details d;
    d.isMod = 1;
    d.modInfoURL = "http://mod.example/info";
    d.modDownloadURL = "http://mod.example/dl";
    d.modVersion = -3;
    d.modSize = 123456;
    d.modServerOnly = 1;
    d.modClientSide = 0;
    return d;
}

// Default details carry no mod block, so ModDownloadURL stays empty; with a block present, an
// empty download address reads "none" instead.
TEST(DecodeDetails, AllFieldsWithoutMod)
{
    const fake::Details d;
    const Bytes reply = fake::detailsReply(d);
    TDetailInfo info;
    DecodeDetails(reply.data(), static_cast<int>(reply.size()), info);
    EXPECT_EQ(info.Address, d.address);
    EXPECT_EQ(info.HostName, d.hostName);
    EXPECT_EQ(info.Map, d.map);
    EXPECT_EQ(info.GameDir, d.gameDir);
    EXPECT_EQ(info.GameDesc, d.gameDesc);
    EXPECT_EQ(info.Players, d.players);
    EXPECT_EQ(info.MaxPlayers, d.maxPlayers);
    EXPECT_EQ(info.Protocol, d.protocol);
    EXPECT_EQ(info.ServerType, 'd');
    EXPECT_EQ(info.ServerOS, 'l');
    EXPECT_EQ(info.PasswordProtected, 0);
    EXPECT_EQ(info.IsMod, 0);
    EXPECT_EQ(info.ModDownloadURL, "");
}

TEST(DecodeDetails, ModBlock)
{
    const Bytes reply = fake::detailsReply(modDetails());
    TDetailInfo info;
    DecodeDetails(reply.data(), static_cast<int>(reply.size()), info);
    EXPECT_EQ(info.IsMod, 1);
    EXPECT_EQ(info.ModInfoURL, "http://mod.example/info");
    EXPECT_EQ(info.ModDownloadURL, "http://mod.example/dl");
    EXPECT_EQ(info.ModVersion, -3);
    EXPECT_EQ(info.ModSize, 123456);
    EXPECT_EQ(info.ModServerOnly, 1);
    EXPECT_EQ(info.ModClientSide, 0);
}

// The fields that a cut or odd details reply yields, the rest as a fresh record.
struct DetailsCase {
    const char *name;
    Bytes reply;
    int len;
    TDetailInfo expected;
};

// texts fill Address, HostName, Map, GameDir and GameDesc in that order, and seven fills Players
// through IsMod, each only as far as given. There may be at most five texts and seven bytes, the
// sizes of the pointer arrays. Fields not given keep a fresh TDetailInfo's values.
TDetailInfo fields(std::initializer_list<std::string> texts, Bytes seven = {}, std::string info = {},
                   std::string download = {}, std::int32_t version = 0, std::int32_t size = 0,
                   std::uint8_t serverOnly = 0, std::uint8_t clientSide = 0)
{
    TDetailInfo t;
    std::string *dst[] = {&t.Address, &t.HostName, &t.Map, &t.GameDir, &t.GameDesc};
    std::size_t i = 0;
    for (const std::string &s : texts)
        *dst[i++] = s;
    std::uint8_t *bytes[] = {&t.Players, &t.MaxPlayers, &t.Protocol, &t.ServerType,
                             &t.ServerOS, &t.PasswordProtected, &t.IsMod};
    for (std::size_t k = 0; k < seven.size(); ++k)
        *bytes[k] = seven[k];
    t.ModInfoURL = info;
    t.ModDownloadURL = download;
    t.ModVersion = version;
    t.ModSize = size;
    t.ModServerOnly = serverOnly;
    t.ModClientSide = clientSide;
    return t;
}

Bytes detailsHead(const std::vector<std::string> &texts, const Bytes &seven)
{
    // 'm' is the details type byte; each text ends with a zero byte, and the seven single bytes
    // follow with no separator.
    Bytes b{0xFF, 0xFF, 0xFF, 0xFF, 'm'};
    for (const std::string &s : texts) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    return concat(b, seven);
}

const std::vector<std::string> kTexts{"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"};
const Bytes kSeven{2, 16, 47, 'd', 'l', 1, 1};
// detailsHead(kTexts, kSeven) is 50 bytes: the texts to 43, the seven bytes to 50.
const Bytes kModReply = concat(detailsHead(kTexts, kSeven),
                               concat(fake::bytesOf(std::string("info\0dl\0", 8)),
                                      concat({0x00}, concat(le32(7), concat(le32(-9), {1, 1})))));
// kModReply: "info\0" to 55, "dl\0" to 58 (U = 57), the engine's empty string at 58,
// version 59..62, size 63..66, server-only at 67, client-side at 68.

// One mod as the engine and as an HLTV proxy answer for it: after the download address
// the engine writes an empty string, the proxy its version text.
Bytes modOf(const std::string &slot)
{
    const Bytes head = detailsHead({"192.0.2.10:27015", "Clan Server", "de_dust2", "cstrike", "Counter-Strike"},
                                   {5, 32, 47, 'd', 'l', 0, 1});
    // After the head: the info address, an empty download address (read as "none"), slot with its
    // zero byte, version 1, size 184000000, server-only 0 and client-side 1; both answers must
    // give kMod, so the slot text is passed over.
    return concat(head, concat(fake::bytesOf(std::string("www.counter-strike.net\0\0", 24) + slot + std::string(1, '\0')),
                               concat(le32(1), concat(le32(184000000), {0, 1}))));
}
const TDetailInfo kMod = fields({"192.0.2.10:27015", "Clan Server", "de_dust2", "cstrike", "Counter-Strike"},
                                {5, 32, 47, 'd', 'l', 0, 1}, "www.counter-strike.net", "none", 1, 184000000, 0, 1);

// By these rows, the mod block is read only when IsMod is 1, and 0 or 2 leave it fresh. A text
// counts only when its zero byte lies inside len, the seven bytes are taken one by one as far as
// len reaches (a cut at 49 gives six), and each mod number needs all its bytes. In the last row,
// len is 8 bytes short of the engine reply and ends 3 bytes into the proxy's 7-character text, so
// version and the fields after it stay fresh.
const DetailsCase kDetails[] = {
    {"IsMod 0 ignores the bytes after it",
     concat(detailsHead(kTexts, {2, 16, 47, 'd', 'l', 0, 0}), fake::bytesOf(std::string("x\0y\0", 4))), -1,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, {2, 16, 47, 'd', 'l', 0, 0})},
    {"IsMod 2 is no mod block",
     concat(detailsHead(kTexts, {2, 16, 47, 'd', 'l', 0, 2}), kModReply), -1,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, {2, 16, 47, 'd', 'l', 0, 2})},
    {"empty info and download addresses: download reads none",
     concat(detailsHead(kTexts, kSeven), concat(Bytes{0, 0, 0}, concat(le32(1), concat(le32(2), {0, 1})))), -1,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, kSeven, "", "none", 1, 2, 0, 1)},
    {"empty server name still reads the map", detailsHead({"a", "", "map", "dir", "desc"}, {1, 2, 3, 4, 5, 0, 0}),
     -1, fields({"a", "", "map", "dir", "desc"}, {1, 2, 3, 4, 5, 0, 0})},
    {"whole mod reply", kModReply, -1,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, kSeven, "info", "dl", 7, -9, 1, 1)},
    {"bytes after the last field ignored", concat(kModReply, {9, 9, 9}), -1,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, kSeven, "info", "dl", 7, -9, 1, 1)},
    {"cut inside the address", kModReply, 9, fields({})},
    {"cut inside the map", kModReply, 25, fields({"1.2.3.4:27015", "Srv"})},
    {"cut after the game description", kModReply, 43, fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"})},
    {"cut inside the seven bytes", kModReply, 46,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, {2, 16, 47})},
    {"cut before IsMod", kModReply, 49,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, {2, 16, 47, 'd', 'l', 1})},
    {"cut inside the download address", kModReply, 56,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, kSeven, "info")},
    {"cut at the reserved byte", kModReply, 58,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, kSeven, "info", "dl")},
    {"cut inside the version", kModReply, 61,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, kSeven, "info", "dl")},
    {"cut inside the size", kModReply, 65,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, kSeven, "info", "dl", 7)},
    {"cut before client-side", kModReply, 68,
     fields({"1.2.3.4:27015", "Srv", "de_dust2", "cstrike", "CS"}, kSeven, "info", "dl", 7, -9, 1)},
    {"type byte only", kModReply, 5, fields({})},
    {"the engine's mod reply", modOf(""), -1, kMod},
    {"an HLTV proxy's version text after the download address", modOf("1.1.2.7"), -1, kMod},
    {"cut inside the proxy's version text", modOf("1.1.2.7"), static_cast<int>(modOf("").size()) - 8,
     fields({"192.0.2.10:27015", "Clan Server", "de_dust2", "cstrike", "Counter-Strike"}, {5, 32, 47, 'd', 'l', 0, 1},
            "www.counter-strike.net", "none")},
};

class DecodeDetailsTable : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(DecodeDetailsTable, Fields)
{
    const DetailsCase &c = GetParam();
    decodeBoth(c.reply, c.len, [&](const std::uint8_t *buf, int len) {
        // Every field starts stale, yet rows such as "cut inside the address" expect a fresh
        // record, so a reply of the right type must reset the whole record before reading; compare
        // the other-type test below, where the record is kept.
        TDetailInfo info = fields({"stale", "stale"}, {9, 9, 9, 9, 9, 9, 9}, "stale", "stale", 9, 9, 9, 9);
        DecodeDetails(buf, len, info);
        // Comparing the whole record also catches a field written that the row does not expect.
        EXPECT_EQ(info, c.expected);
    });
}

INSTANTIATE_TEST_SUITE_P(Details, DecodeDetailsTable, ::testing::ValuesIn(kDetails),
                         [](const auto &info) { return caseName(info.param.name); });

// ---------------------------------------------------------------- text reply

struct TextCase {
    const char *name;
    Bytes reply;
    std::vector<std::string> lines;
};

// 'l' is the text type byte; afterType is everything after it.
Bytes textBytes(const std::string &afterType)
{
    return concat({0xFF, 0xFF, 0xFF, 0xFF, 'l'}, fake::bytesOf(afterType));
}

// By these rows, all trailing zero bytes go and line feeds split lines. A last line without a line
// feed is kept, and zero bytes inside a line stay. An output that is empty once its zero bytes are
// gone becomes the single fixed line of the first two rows.
const TextCase kTexts2[] = {
    {"5 bytes", textBytes(""), {"---> Erfolgreich!!!!"}},
    {"empty output: two zero bytes", textBytes(std::string("\0\0", 2)), {"---> Erfolgreich!!!!"}},
    {"text without closing zero bytes kept whole", textBytes("xyz"), {"xyz"}},
    {"14 bytes: ab, empty, cd", textBytes(std::string("ab\n\ncd\n\0\0", 9)), {"ab", "", "cd"}},
    {"last line without line feed kept whole", textBytes(std::string("ab\ncde\0\0", 8)), {"ab", "cde"}},
    {"ban notice ends in one zero byte and keeps its full stop",
     textBytes(std::string("You have been banned from this server.\0", 39)), {"You have been banned from this server."}},
    {"every trailing zero byte goes", textBytes(std::string("ab\n\0\0\0\0", 7)), {"ab"}},
    {"one-character line kept", textBytes(std::string("a\nbc\nd\n\0\0", 9)), {"a", "bc", "d"}},
    {"9 bytes: one character", textBytes(std::string("X\n\0\0", 4)), {"X"}},
    {"code-page bytes unchanged", textBytes(std::string("gr\xFC\xDF\n\0\0", 7)), {"gr\xFC\xDF"}},
    {"zero bytes inside a line kept", textBytes(std::string("a\0b\n\0\0", 6)), {std::string("a\0b", 3)}},
    {"built reply", fake::textReply("Bad rcon_password.\n"), {"Bad rcon_password."}},
};

class DecodeTextReplyTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecodeTextReplyTable, Lines)
{
    const TextCase &c = GetParam();
    decodeBoth(c.reply, -1, [&](const std::uint8_t *buf, int len) {
        const auto lines = DecodeTextReply(buf, len);
        // ASSERT keeps *lines from reading an empty optional.
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, c.lines);
    });
}

INSTANTIATE_TEST_SUITE_P(Text, DecodeTextReplyTable, ::testing::ValuesIn(kTexts2),
                         [](const auto &info) { return caseName(info.param.name); });

// ---------------------------------------------------------------- refusals

class RefusalTable : public ::testing::TestWithParam<fake::RefusalCase> {};

TEST_P(RefusalTable, ReadByItsLines)
{
    const fake::RefusalCase &c = GetParam();
    // Each case's text is wrapped by fake::textReply; the refusal's lines and its stale-challenge
    // flag must both match the case.
    decodeBoth(fake::textReply(c.text), -1, [&](const std::uint8_t *buf, int len) {
        const auto refusal = DecodeRconRefusal(buf, len);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->lines, c.lines);
        EXPECT_EQ(refusal->staleChallenge, c.staleChallenge);
    });
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTable, ::testing::ValuesIn(fake::kRefusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusalReadCase {
    const char *name;
    Bytes reply;
    bool refused;
    bool staleChallenge;
};

// A refusal's text counts in the first line; "Bad challenge." on any line.
const RefusalReadCase kRefusalReads[] = {
    {"command output", fake::textReply("users ok\n"), false, false},
    {"empty output", fake::textReply(""), false, false},
    {"a refusal's text after the first line", fake::textReply("users ok\nNo privilege.\n"), false, false},
    {"a refusal's text inside a line", fake::textReply("echo Bad challenge.\n"), false, false},
    {"a refusal's text with a blank after it", fake::textReply("Bad rcon_password. \n"), false, false},
    {"a challenge reply", fake::challengeReply("555"), false, false},
    {"the stale challenge on the third line", fake::textReply("Bad rcon_password.\nx\nBad challenge.\n"), true, true},
    {"the stale challenge after command output", fake::textReply("users ok\nBad challenge.\n"), true, true},
};

// A refused reply must also carry the same lines that DecodeTextReply gives for it. The rows show
// the first line must equal a refusal's text exactly, so a trailing blank or text around it is no
// refusal.
TEST(Refusals, OnlyARefusalsLinesAreOne)
{
    for (const RefusalReadCase &c : kRefusalReads) {
        SCOPED_TRACE(c.name);
        decodeBoth(c.reply, -1, [&](const std::uint8_t *buf, int len) {
            const auto refusal = DecodeRconRefusal(buf, len);
            ASSERT_EQ(refusal.has_value(), c.refused);
            if (!refusal)
                return;
            EXPECT_EQ(refusal->staleChallenge, c.staleChallenge);
            // Dereferencing here relies on every refused reply also decoding as text.
            EXPECT_EQ(refusal->lines, *DecodeTextReply(buf, len));
        });
    }
}

// ---------------------------------------------------------------- other types

TEST(Decoders, OtherTypeOrShortReplyLeavesTheCallersRecord)
{
    // No reply has a type byte a decoder takes: the first ends before the type, the others use the
    // wrong case ('d' for 'D', 'M' for 'm'). Each decoder must leave the caller's record as it
    // was, and the text decoder must give no value.
    const Bytes replies[] = {
        {0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 'd', 1, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 'd' is no 'D'
        {0xFF, 0xFF, 0xFF, 0xFF, 'e', 1, 0, 'a', 0, 'b', 0},                    // 'e' is no 'E'
        {0xFF, 0xFF, 0xFF, 0xFF, 'M', 'a', 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 'L', 'a', 'b', '\n', 0, 0},
    };
    for (const Bytes &reply : replies) {
        // Labels failures with the type character, or "short" for the 4-byte reply.
        SCOPED_TRACE(reply.size() > 4 ? std::string(1, static_cast<char>(reply[4])) : std::string("short"));
        decodeBoth(reply, -1, [&](const std::uint8_t *buf, int len) {
            TDetailInfo info;
            info.HostName = "kept";
            DecodeDetails(buf, len, info);
            EXPECT_EQ(info.HostName, "kept");

            TQueryPlayerList players;
            players.Count = 1;
            players.Items.resize(1);
            players.Items[0].Name = "kept";
            DecodePlayers(buf, len, players);
            EXPECT_EQ(players.Count, 1);
            ASSERT_EQ(players.Items.size(), 1u);
            EXPECT_EQ(players.Items[0].Name.str(), "kept");

            TRuleList rules;
            rules.Count = 1;
            rules.Items.resize(1);
            rules.Items[0].Name = "kept";
            DecodeRules(buf, len, rules);
            EXPECT_EQ(rules.Count, 1);
            ASSERT_EQ(rules.Items.size(), 1u);

            EXPECT_FALSE(DecodeTextReply(buf, len).has_value());
        });
    }
}

}  // namespace
