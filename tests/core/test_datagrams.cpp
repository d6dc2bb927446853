/*
 * Checks the datagram helpers without a socket: how a command is framed, how an rcon request line
 * is built, how the challenge is cut out of a reply, how a datagram is dumped as hex with the
 * password masked, how an IPv4 address is written, and how split parts and console-output
 * datagrams are joined under a size bound. Requests built by RconRequest are framed by
 * CommandDatagram and then dumped, so the helpers are checked against one another. The joining
 * tests feed SplitJoiner and ReplyAssembler datagrams made by the fake server's builders.
 * ReadReply runs on ScriptedWait, whose clock moves only as its script says, so deadlines are
 * checked without real time.
 */
#include "UDPIOfuncs.h"

#include "fake_game_server.h"

#include <gtest/gtest.h>

namespace {

using fake::Bytes;

// Writes upper-case hex, two digits and a blank per byte, in the form the DumpLine tests expect,
// so expected dumps can be written from text; "ab" gives "61 62 ".
std::string hex(const std::string &s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Going through unsigned char keeps bytes of 0x80 and above from turning negative before the
    // shift, so 0xFC indexes digits[15] and digits[12] and gives "FC".
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

TEST(CommandDatagram, FourFFTheTextAndAZeroByte)
{
    const struct {
        std::string cmd;
        std::size_t size;
    } cases[] = {{"details", 12}, {"players", 12}, {"rules", 10}, {"challenge rcon", 19}, {"", 5}};
    for (const auto &c : cases) {
        const Bytes d = CommandDatagram(c.cmd);
        // ASSERT rather than EXPECT, so the slices below, which need at least 5 bytes, never run
        // on a datagram that is too short.
        ASSERT_EQ(d.size(), c.size) << c.cmd;
        EXPECT_EQ(Bytes(d.begin(), d.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(std::string(d.begin() + 4, d.end() - 1), c.cmd);
        EXPECT_EQ(d.back(), 0);
    }
    // Nothing is escaped or quoted: blanks, quotes and code-page bytes go out as they are.
    const std::string odd = "say \"gr\xFC\xDF\"  x";
    // The closing zero is appended as a one-character string because a literal "\0" would end the
    // std::string built from it.
    EXPECT_EQ(CommandDatagram(odd), fake::bytesOf(std::string("\xFF\xFF\xFF\xFF") + odd + std::string(1, '\0')));
}

TEST(RconRequest, SingleBlanksNothingQuoted)
{
    // The challenge, password and command are joined with single blanks and nothing else. Blanks
    // inside a field are kept, and empty fields still leave their blanks, so three empty fields
    // give "rcon" and three blanks.
    EXPECT_EQ(RconRequest("1234567890", "secret", "status"), "rcon 1234567890 secret status");
    EXPECT_EQ(RconRequest("1", "pass word", "say hi there"), "rcon 1 pass word say hi there");
    EXPECT_EQ(RconRequest("1", "pw", ""), "rcon 1 pw ");
    EXPECT_EQ(RconRequest("", "", ""), "rcon   ");
}

// The challenge is the text from byte 19, past four FF bytes and the 15 bytes of "challenge rcon
// ", up to the first line feed or the end of the given length. A reply of 19 bytes or fewer, or
// one with a line feed at byte 19, yields the empty string.
TEST(ParseChallenge, FromOffset19ToTheLineFeed)
{
    const struct {
        const char *name;
        Bytes reply;
        std::string challenge;
    } cases[] = {
        {"ten digits, line feed, zero", fake::challengeReply("1234567890"), "1234567890"},
        {"no line feed: the rest", fake::bytesOf("\xFF\xFF\xFF\xFF" "challenge rcon 42"), "42"},
        {"19 bytes: empty", fake::bytesOf("\xFF\xFF\xFF\xFF" "challenge rcon "), ""},
        {"fewer than 19 bytes: empty", fake::bytesOf("\xFF\xFF\xFF\xFF" "chall"), ""},
        {"line feed first: empty", fake::bytesOf("\xFF\xFF\xFF\xFF" "challenge rcon \n99"), ""},
        {"offsets 5 to 18 not examined", fake::bytesOf("\xFF\xFF\xFF\xFF" "cXXXXXXXXXXXXXX77\nxx"), "77"},
    };
    for (const auto &c : cases) {
        // A heap copy of exactly the reply, so a read past its end is caught.
        std::vector<std::uint8_t> exact(c.reply);
        // shrink_to_fit asks for a capacity equal to the size, so under a memory checker any read
        // of byte exact.size() falls outside the allocation.
        exact.shrink_to_fit();
        // The length given as int is the only end ParseChallenge has. The 21-byte case with no
        // line feed and the 9-byte case must both stop there.
        EXPECT_EQ(ParseChallenge(exact.data(), static_cast<int>(exact.size())), c.challenge) << c.name;
    }
}

// Every byte, the last one included, is followed by a blank. A length of zero gives the empty
// string. Empty challenge and password arguments mask nothing.
TEST(DumpLine, TwoHexDigitsAndABlankPerByte)
{
    const Bytes players = CommandDatagram("players");
    EXPECT_EQ(DumpLine(players.data(), players.size(), "", ""), "FF FF FF FF 70 6C 61 79 65 72 73 00 ");
    EXPECT_EQ(DumpLine(players.data(), 0, "", ""), "");
    // Values at the nibble edges and on both sides of 0x80 show that high bytes are printed as
    // unsigned, 0xFF as "FF".
    const Bytes all{0x00, 0x0A, 0x7F, 0x80, 0xAB, 0xFF};
    EXPECT_EQ(DumpLine(all.data(), all.size(), "", ""), "00 0A 7F 80 AB FF ");
}

// Given the challenge and password, DumpLine writes "**" for each byte of a password that follows
// "rcon <challenge> " and is followed by a blank. A second copy of the password in the command, an
// empty password, a missing prefix, or no blank after the password leaves everything as hex.
TEST(DumpLine, PasswordBytesMasked)
{
    const struct {
        const char *name;
        std::string text, challenge, password;
        std::string dump;
    } cases[] = {
        {"each password byte is two asterisks", RconRequest("1234567890", "secret", "status"), "1234567890",
         "secret", hex("rcon 1234567890 ") + "** ** ** ** ** ** " + hex(" status")},
        {"empty command", RconRequest("1", "pw", ""), "1", "pw", hex("rcon 1 ") + "** ** " + hex(" ")},
        {"password with a blank", RconRequest("77", "a b", "say x"), "77", "a b",
         hex("rcon 77 ") + "** ** ** " + hex(" say x")},
        {"the password in the command is left", RconRequest("7", "pw", "pw"), "7", "pw",
         hex("rcon 7 ") + "** ** " + hex(" pw")},
        {"empty password masks nothing", RconRequest("7", "", "status"), "7", "", hex("rcon 7  status")},
        {"no rcon prefix masks nothing", "challenge rcon", "7", "pw", hex("challenge rcon")},
        {"prefix without the blank after the password", "rcon 7 pw", "7", "pw", hex("rcon 7 pw")},
    };
    for (const auto &c : cases) {
        const Bytes d = CommandDatagram(c.text);
        // Masking works on the whole framed datagram, so every expected line starts with the four
        // FF bytes and ends with the closing 00, and neither is ever masked.
        EXPECT_EQ(DumpLine(d.data(), d.size(), c.challenge, c.password), "FF FF FF FF " + c.dump + "00 ")
            << c.name;
    }
}

}  // namespace

#include "udp_endpoint.h"

#include <arpa/inet.h>

namespace {

// Every byte value is tried in each octet alone, in all four at once, behind 127 and in front of
// three 255s. s_addr holds network order, hence htonl, and the text from inet_ntop is the
// reference.
TEST(DottedAddress, SameTextAsTheSystemWrites)
{
    for (unsigned b = 0; b < 256; ++b) {
        for (std::uint32_t u : {b << 24, b << 16, b << 8, b, b * 0x01010101u, 0x7F000000u | b, b << 24 | 0xFFFFFFu}) {
            in_addr a{};
            a.s_addr = htonl(u);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &a, text, sizeof text);
            ASSERT_EQ(DottedAddress(a), text);
        }
    }
}

}  // namespace

#include "reply_reader.h"

namespace {

TEST(SplitJoiner, PartsOfManyRequestIdsStayWithinTheBound)
{
    // Junk of fresh request ids, 14 of 15 parts of 8,000 bytes each, never complete.
    ReplyJoin::SplitJoiner joiner;
    const Bytes payload(8000, 0x41);
    std::size_t most = 0;
    for (std::int32_t id = 1; id <= 40; ++id) {
        for (const Bytes &part : fake::splitReply(Bytes(15 * payload.size(), 0xFF), id, 15)) {
            // The part number is the high nibble of byte 8. Skipping part 14 leaves every set one
            // short of its 15 parts, so no set ever completes.
            if ((part[8] >> 4) == 14)
                continue;
            EXPECT_FALSE(joiner.add(part.data(), part.size()));
            // held() is read after every add so that the peak is recorded, not only the final
            // amount.
            most = std::max(most, joiner.held());
        }
    }
    // The peak may not pass MaxJoinedSize, yet it must come within two payloads of it: the joiner
    // drops old sets only as far as it needs room.
    EXPECT_LE(most, ReplyJoin::MaxJoinedSize);
    EXPECT_GT(most, ReplyJoin::MaxJoinedSize - 2 * payload.size()) << "the bound is used, not undercut";

    // The oldest sets make room: a reply larger than what is left still joins.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 1000; ++i)
        many.emplace_back("rule_" + std::to_string(i), std::string(20, 'v'));
    const Bytes rules = fake::rulesReply(many);
    // The rules reply is bigger than the room left at the peak, so it can only be joined if
    // incomplete older sets are dropped for it.
    ASSERT_GT(rules.size(), ReplyJoin::MaxJoinedSize - most);
    std::optional<Bytes> joined;
    // Only the add of the last part returns the joined bytes. joined keeps the result of the last
    // add.
    for (const Bytes &part : fake::splitReply(rules, 99, 5))
        joined = joiner.add(part.data(), part.size());
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, rules);
}

}  // namespace

namespace {

using std::chrono::milliseconds;

// Console output of n bytes in one 'l' datagram: 1,000 bytes or more may continue.
Bytes output(std::size_t n, char c)
{
    return fake::textReply(std::string(n, c));
}

TEST(ReplyAssembler, WhereJoinedConsoleOutputEnds)
{
    // Datagrams of the most text one can carry, more than the joined output may hold.
    const std::size_t full = ReplyDatagram::MaxSize - 7;
    const std::vector<Bytes> flood(200, output(full, 'x'));
    // The bound's room, less 5, divided by the text a full datagram carries, is the number of
    // whole datagrams that fit. In the flood case the datagram at that index is the first that
    // would pass the bound.
    const std::size_t fitting = (ReplyJoin::MaxJoinedSize - 5) / full;  // datagrams the bound takes
    // A 1,200-byte text datagram may continue, so the assembler waits for more. An empty datagram
    // ends the reply as it is, a short text part is joined and ends it, and a details reply in
    // between is passed over.
    const struct {
        const char *name;
        std::vector<Bytes> datagrams;
        int doneAt;  // the datagram that ends the reply
        Bytes reply;
    } cases[] = {
        {"an empty datagram ends it", {output(1200, 'a'), {}, output(3, 'b')}, 1, output(1200, 'a')},
        {"a short part ends it, joined", {output(1200, 'a'), output(3, 'b'), output(3, 'c')}, 1,
         fake::textReply(std::string(1200, 'a') + "bbb")},
        {"a datagram of another kind is passed over", {output(1200, 'a'), fake::detailsReply({}), output(3, 'b')}, 2,
         fake::textReply(std::string(1200, 'a') + "bbb")},
        {"the part that would pass the bound ends it, unjoined", flood, static_cast<int>(fitting),
         output(fitting * full, 'x')},
    };
    for (const auto &c : cases) {
        ReceivedReply got;
        ReplyAssembler reply(ReplyDatagram::Text, got);
        int doneAt = -1;
        // The loop stops at the first Done, so datagrams after it are never offered. In the first
        // case the third datagram is never read.
        for (std::size_t i = 0; i < c.datagrams.size() && doneAt < 0; ++i)
            if (reply.add(c.datagrams[i].data(), c.datagrams[i].size()) == ReplyAssembler::Next::Done)
                doneAt = static_cast<int>(i);
        EXPECT_EQ(doneAt, c.doneAt) << c.name;
        ASSERT_TRUE(got.reply) << c.name;
        EXPECT_EQ(got.reply->size(), c.reply.size()) << c.name;
        EXPECT_TRUE(*got.reply == c.reply) << c.name;
        EXPECT_LE(got.reply->size(), ReplyJoin::MaxJoinedSize + 2) << c.name;
    }
}

TEST(SplitJoiner, TheSetThatNeedsRoomIsNeverTheOneDropped)
{
    // The oldest set is the one whose parts are still coming: the sets opened after it
    // make room for them.
    std::vector<std::pair<std::string, std::string>> rules;
    // Rules are added until the running size, which starts at 7 and grows by each name and value
    // plus 2, reaches 15 × 8,000 bytes. The reply then needs 15 large parts and most of the bound.
    for (std::size_t i = 0, size = 7; size < 15 * 8000; ++i) {
        rules.emplace_back("sv_rule_number_" + std::to_string(i), std::to_string(i * 7));
        size += rules.back().first.size() + rules.back().second.size() + 2;
    }
    const Bytes whole = fake::rulesReply(rules);
    const std::vector<Bytes> parts = fake::splitReply(whole, 1, 15);
    ReplyJoin::SplitJoiner joiner;
    EXPECT_FALSE(joiner.add(parts[0].data(), parts[0].size()));
    // Then first parts of other requests, never completed, up to the bound.
    for (std::int32_t id = 2; joiner.held() + parts[1].size() <= ReplyJoin::MaxJoinedSize; ++id) {
        const Bytes junk = fake::splitReply(Bytes(2000, 0xFF), id, 2)[0];
        joiner.add(junk.data(), junk.size());
    }
    std::optional<Bytes> joined;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        joined = joiner.add(parts[i].data(), parts[i].size());
        // Only the last part completes the set. Every earlier add returns nothing, and the amount
        // held stays within the bound throughout.
        EXPECT_EQ(joined.has_value(), i + 1 == parts.size()) << i;
        EXPECT_LE(joiner.held(), ReplyJoin::MaxJoinedSize);
    }
    ASSERT_TRUE(joined);
    EXPECT_TRUE(*joined == whole);
}

// The wait on a clock of its own: each datagram arrives at its time after the request;
// a receive ends at its `until` when none comes by then.
class ScriptedWait : public ReplyWait {
public:
    struct Arrival {
        // Measured from start, not from the previous arrival.
        milliseconds at;
        Bytes datagram;
    };
    explicit ScriptedWait(std::vector<Arrival> arrivals) : m_arrivals(std::move(arrivals)) {}

    TimePoint now() const override { return m_now; }
    // Every call is recorded in untils. The next scripted datagram is delivered if its time is at
    // or before the later of until and the current time, and the clock moves to its arrival.
    // Otherwise the clock moves to until and 0 reports that nothing came.
    int receiveUntil(std::uint8_t *buf, int size, TimePoint until) override
    {
        untils.push_back(until);
        // Taking the later of until and now delivers a datagram that is already due even when
        // until lies in the past.
        if (m_next < m_arrivals.size() && start + m_arrivals[m_next].at <= std::max(until, m_now)) {
            const Arrival &a = m_arrivals[m_next++];
            m_now = std::max(m_now, start + a.at);
            // The copy is cut to the caller's buffer size.
            const auto n = static_cast<int>(std::min<std::size_t>(a.datagram.size(), static_cast<std::size_t>(size)));
            std::copy(a.datagram.begin(), a.datagram.begin() + n, buf);
            // A zero-length datagram returns EmptyDatagram so that it cannot be mistaken for the 0
            // of nothing received.
            return n > 0 ? n : UdpEndpoint::EmptyDatagram;
        }
        m_now = std::max(m_now, until);
        return 0;
    }
    void idleIfDue() override {}

    // The origin for arrival times and for the deadline, start + timeout.
    const TimePoint start{};
    std::vector<TimePoint> untils;  // of every receive

private:
    std::vector<Arrival> m_arrivals;
    std::size_t m_next = 0;
    TimePoint m_now{};
};

// With a 1,000 ms time-out, a 1,000-byte text datagram is followed by a wait of up to
// ContinuationWait for more, but never past start + timeout. In the third case the first part
// comes wait/2 before the deadline, so the deadline, not the wait, must turn away the part at
// timeout + 1 ms.
TEST(ReadReply, TheWaitForMoreConsoleOutputEndsAtTheDeadline)
{
    const milliseconds timeout(1000);
    const auto wait = ReplyJoin::ContinuationWait;
    const struct {
        const char *name;
        std::vector<ScriptedWait::Arrival> arrivals;
        std::string text;  // of the reply
    } cases[] = {
        {"the next part within the wait is joined", {{milliseconds(0), output(1000, 'a')}, {wait - milliseconds(1), output(3, 'b')}},
         std::string(1000, 'a') + "bbb"},
        {"a part after the wait is not", {{milliseconds(0), output(1000, 'a')}, {wait + milliseconds(1), output(3, 'b')}},
         std::string(1000, 'a')},
        {"nor one after the deadline, however soon after the last",
         {{timeout - wait / 2, output(1000, 'a')}, {timeout + milliseconds(1), output(3, 'b')}}, std::string(1000, 'a')},
    };
    for (const auto &c : cases) {
        ScriptedWait script(c.arrivals);
        ReceivedReply got;
        ReadReply(script, timeout, ReplyDatagram::Text, got);
        ASSERT_TRUE(got.reply) << c.name;
        EXPECT_TRUE(*got.reply == fake::textReply(c.text)) << c.name;
        // No receive may have been asked to wait beyond the deadline, even while a continuation
        // wait was still running.
        for (const auto until : script.untils)
            EXPECT_LE(until, script.start + timeout) << c.name << ": a receive was let wait past the deadline";
    }
}

}  // namespace
