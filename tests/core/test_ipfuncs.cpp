/*
 * Table tests for the address helpers: integer parsing in decimal and hex forms, the dotted
 * four-group address check, and splitting one stored "host:port" text into its host and port.
 * ExtractIP and ExtractPort share the kAddresses table, so each row states both results. A failure
 * is checked by its exception type and its exact message text.
 */
#include "IPfuncs.h"
#include "mytypes.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Exact what() text of EInvalidIP, compared as a string, so any change to the message or its byte
// encoding fails the test.
const std::string kBadIP = "ung\xFCltige IP";
const std::string kBadHost = "ung\xFCltiger Host";

// The rows fix the hex prefixes "$", "x", "X", "0x" and "0X". Only leading blanks are skipped, so
// "\t12" fails, as does any trailing character. A sign is accepted only before decimal digits. A
// hex value above INT32_MAX fails rather than wraps: "$80000000" gives nullopt, while leading
// zeros still count, "$00000000000000001" giving 1.
TEST(TryStrToInt, DecimalHexAndTheirFailures)
{
    const struct {
        const char *text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"27015", 27015},
        {"0", 0},
        {"+5", 5},
        {"-5", -5},
        {"   12", 12},
        {"  -12", -12},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$1F", 31},
        {"x1F", 31},
        {"X1f", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"  $1F", 31},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"$00000000000000001", 1},
        {"$", std::nullopt},
        {"x", std::nullopt},
        {"0x", std::nullopt},
        {"$1G", std::nullopt},
        {"$ 1F", std::nullopt},
        {"-$1F", std::nullopt},
        {"+0x1F", std::nullopt},
        {"0x-1", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12 ", std::nullopt},
        {"12\t", std::nullopt},
        {"\t12", std::nullopt},
        {"1 2", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
    };
    // The streamed text names the failing row; the check's line alone is the same for every row.
    for (const auto &c : cases)
        EXPECT_EQ(TryStrToInt(c.text), c.value) << '"' << c.text << '"';
}

// Groups are read as integers, hex forms included, with no range test. The last group's text may
// have at most three characters, so "1.2.3.4567" fails even though the value is an integer.
TEST(IsValidIP, FourIntegerGroupsTheLastAtMostThreeCharacters)
{
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"1.2.3.4", true},
        {"192.168.100.200", true},
        {"300.1.1.1", true},  // no range test
        {"-1.2.3.4", true},
        {"$1F.x1.0x2.3", true},
        {"1111.2222.3333.4", true},  // the length is ExtractIP's test
        {" 1.2.3. 4", true},         // the conversion skips leading blanks
        {"1.2.3", false},
        {"1..2.3", false},
        {"1.2.3.4.", false},
        {"a.b.c.d", false},
        {"1.2.3.4567", false},
        {"1.2.3.4 ", false},
        {"1.2.3.4\t", false},
        {"1.2.3.4:80", false},
        {"1.2.\t3.4", false},
        {"", false},
        {"...", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidIP(c.text), c.valid) << '"' << c.text << '"';
}

// One stored address text, and what the server selection gets from it.
struct AddressCase {
    const char *address;
    std::optional<std::string> host;    // none: raises EInvalidIP
    std::optional<std::int32_t> port;   // none: raises EInvalidHostString
};

// ExtractIP returns an empty host when there is no colon or when the colon stands at position 7 or
// earlier, counting from 1. It raises only for a longer host text it refuses: "gameserver", four
// groups of 16 characters, or a tab inside. Blanks anywhere and control characters at the ends are
// dropped. ExtractPort reads what follows a single colon, or the whole text when there is none, as
// any 32-bit value, hex forms included.
const AddressCase kAddresses[] = {
    {"1.2.3.4:27015", "1.2.3.4", 27015},
    {"192.168.100.200:27015", "192.168.100.200", 27015},
    {"  10. 0.0.1 :  27015  ", "10.0.0.1", 27015},
    {"\t10.0.0.1:27015\r\n", "10.0.0.1", 27015},
    {"1 . 2 . 3 . 4:1", "1.2.3.4", 1},
    {"1.2.3:27015", "", 27015},  // ":" at position 6
    {"myhost:27015", "", 27015},  // ":" at position 7
    {":27015", "", 27015},
    {"10.0.0.1", "", std::nullopt},
    {"27015", "", 27015},  // a bare number is a port
    {"gameserver:27015", std::nullopt, 27015},
    {"300.1.1.1:27015", "300.1.1.1", 27015},
    {"1.2.3.4567:80", std::nullopt, 80},
    {"1111.2222.3333.4:80", std::nullopt, 80},  // 16 characters
    {"1.2.\t3.4:80", std::nullopt, 80},        // a tab is no blank
    {"1.2.3.4:", "1.2.3.4", std::nullopt},
    {"1.2.3.4:abc", "1.2.3.4", std::nullopt},
    {"1.2.3.4:27 015", "1.2.3.4", std::nullopt},
    {"1.2.3.4:27015:1", "1.2.3.4", std::nullopt},
    {"1.2.3.4:99999", "1.2.3.4", 99999},
    {"1.2.3.4:0", "1.2.3.4", 0},
    {"1.2.3.4:-1", "1.2.3.4", -1},
    {"1.2.3.4:0x6987", "1.2.3.4", 27015},
    {"1.2.3.4:$6987", "1.2.3.4", 27015},
    {"1.2.3.4:4294967296", "1.2.3.4", std::nullopt},
};

TEST(ExtractIP, HostOfTheStoredAddress)
{
    for (const AddressCase &c : kAddresses) {
        SCOPED_TRACE(c.address);
        if (c.host) {
            EXPECT_EQ(ExtractIP(c.address), *c.host);
            continue;
        }
        // Only EInvalidIP is caught, so a different exception type escapes to gtest as an error; a
        // call that returns instead of throwing is flagged by ADD_FAILURE.
        try {
            ExtractIP(c.address);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidIP &e) {
            EXPECT_EQ(e.what(), kBadIP);
        }
    }
}

TEST(ExtractPort, PortOfTheStoredAddress)
{
    for (const AddressCase &c : kAddresses) {
        SCOPED_TRACE(c.address);
        if (c.port) {
            EXPECT_EQ(ExtractPort(c.address), *c.port);
            continue;
        }
        try {
            ExtractPort(c.address);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidHostString &e) {
            EXPECT_EQ(e.what(), kBadHost);
        }
    }
}

}  // namespace
