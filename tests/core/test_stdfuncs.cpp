/*
 * Table tests of small number and text helpers: a thousands separator, blank removal, trimming of
 * control characters, strict decimal parsing with its error message, and a 32-bit addition that
 * saturates. The tables check the edge values of each.
 */
#include "stdfuncs.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Only one '.' goes before the last three digits, so INT32_MAX becomes "2147483.647". Negative
// values are never grouped: -1500 stays "-1500".
TEST(FormatThousands, OneSeparatorBeforeTheLastThreeDigits)
{
    const struct {
        std::int32_t value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {8192, "8.192"},
        {99999, "99.999"},
        {100000, "100.000"},
        {2147483, "2147.483"},
        {INT32_MAX, "2147483.647"},
        {-1500, "-1500"},
        {-999, "-999"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatThousands(c.value), c.text) << c.value;
}

TEST(RemoveSpaces, DropsBlanksOnly)
{
    EXPECT_EQ(RemoveSpaces(" 1 2. 3 "), "12.3");
    EXPECT_EQ(RemoveSpaces(""), "");
    EXPECT_EQ(RemoveSpaces("   "), "");
    EXPECT_EQ(RemoveSpaces("a\tb"), "a\tb");  // a tab is no blank
}

TEST(Trim, RemovesEveryCodeUpTo32AtBothEndsOnly)
{
    EXPECT_EQ(Trim("\t \r\n x y \x01\x1F "), "x y");
    // The string is built with its length so that its NUL bytes, code 0, are part of it and are
    // trimmed as well.
    EXPECT_EQ(Trim(std::string("\0a\0", 3)), "a");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim("\xFC"), "\xFC");  // a code-page letter above 127 is kept
}

// Unlike TryStrToInt, no blank is skipped and no hex prefix is known. Overflow at any length, 23
// digits included, gives nullopt rather than a wrapped value.
TEST(ParseDecimal, SignAndDigitsInThe32BitRange)
{
    const struct {
        const char *text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"0007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"+2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12:34", std::nullopt},
        {"$1F", std::nullopt},
        {"0x1F", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(StrToInt, FailureNamesTheToken)
{
    EXPECT_EQ(StrToInt("-7"), -7);
    try {
        StrToInt("12:34");
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        // The message quotes the whole token, even an empty one, as the second check shows.
        EXPECT_STREQ(e.what(), "'12:34' is not a valid integer value");
    }
    try {
        StrToInt("");
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
}

// b is 64-bit, so the sum can leave the 32-bit range at either end. INT32_MAX-5 plus 6 would be
// INT32_MAX+1 and is held at INT32_MAX; INT32_MAX plus INT64_MIN is held at INT32_MIN.
TEST(AddSaturated, HoldsAtThe32BitLimits)
{
    const struct {
        std::int32_t a;
        std::int64_t b;
        std::int32_t sum;
    } cases[] = {
        {0, 12, 12},
        {100, -30, 70},
        {INT32_MAX - 5, 5, INT32_MAX},
        {INT32_MAX - 5, 6, INT32_MAX},
        {INT32_MAX, 8192, INT32_MAX},
        {INT32_MAX, INT64_MAX, INT32_MAX},
        {INT32_MIN + 1, -1, INT32_MIN},
        {INT32_MIN, -1, INT32_MIN},
        {INT32_MIN, INT64_MIN, INT32_MIN},
        {INT32_MAX, INT64_MIN, INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddSaturated(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

}  // namespace
