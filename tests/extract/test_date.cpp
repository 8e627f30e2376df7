// The date argument of the release operations and the keys that order dates
// across the turn of the century.
#include <gtest/gtest.h>

#include <string>

#include "extract.h"
#include "msg.h"

namespace {

struct DateCase {
    const char *date;
    int result;           // dateInvalid's result
    int before;           // the range message loaded before 404, or 0
    const char *argument; // the argument of that message
};

constexpr DateCase dateCases[] = {
    {"96/02/29", 0, 0, ""},       {"00/01/01", 0, 0, ""},     {"68/12/31", 0, 0, ""},
    {"96/2/29", 404, 0, ""},      {"960229", 404, 0, ""},     {"96022900", 404, 0, ""},
    {"96/13/01", 404, 405, "13"}, {"96/00/01", 404, 405, "00"}, {"96/12/32", 404, 406, "32"},
    {"96/12/00", 404, 406, "00"}, {"96-02-29", 404, 0, ""},   {"9a/02/29", 404, 0, ""},
    {"96//02/2", 404, 0, ""},     {"", 404, 0, ""},           {"96/02/29/", 404, 0, ""},
};

TEST(Date, ArgumentsTable) {
    for (const DateCase &c : dateCases) {
        char msg[MSG_BUFF_SIZE] = "";
        EXPECT_EQ(dateInvalid(c.date, msg), c.result) << c.date;
        std::string want;
        if (c.before) want = msgGet(c.before, c.argument);
        if (c.result) want += msgGet(404, c.date);
        EXPECT_EQ(std::string(msg), want) << c.date;
    }
}

TEST(Date, PartsAndRanges) {
    EXPECT_EQ(dateBadFormat("07"), 0);
    EXPECT_EQ(dateBadFormat("7"), 1);
    EXPECT_EQ(dateBadFormat("007"), 1);
    EXPECT_EQ(dateBadFormat("0x"), 1);
    char msg[MSG_BUFF_SIZE] = "";
    EXPECT_EQ(yearMonthDayInvalid("12", "31", msg), 0);
    EXPECT_EQ(yearMonthDayInvalid("13", "32", msg), 405);  // the month is checked first
    EXPECT_EQ(std::string(msg), std::string(msgGet(405, "13")));
}

// Two-digit years read with the window 69..99 -> 1969..1999, 00..68 -> 2000..
TEST(Date, CenturyWindowOrdersArgumentsAndStoredDates) {
    EXPECT_EQ(dateYearSince1900(99), 99);
    EXPECT_EQ(dateYearSince1900(69), 69);
    EXPECT_EQ(dateYearSince1900(68), 168);
    EXPECT_EQ(dateYearSince1900(24), 124);
    char a[12], b[12], k1[32], k2[32];
    ASSERT_EQ(dateArgumentKey("24/05/01", a), 0);
    EXPECT_STREQ(a, "124/05/01");
    ASSERT_EQ(dateArgumentKey("96/02/29", b), 0);
    EXPECT_STREQ(b, "096/02/29");
    EXPECT_EQ(dateArgumentKey("96/13/01", b), 1);
    // As plain text a date of 2024 sorts before one of 1996; the keys do not.
    EXPECT_LT(std::string("124/05/01 10:00:00"), std::string("96/02/29 10:00:00"));
    EXPECT_GT(std::string(dateKey("124/05/01 10:00:00", k1)), std::string(dateKey("96/02/29 10:00:00", k2)));
    EXPECT_STREQ(k2, "096/02/29 10:00:00");
    // An argument compares with stored keys of the same day and after.
    EXPECT_GE(std::string(k1), std::string(a));
    EXPECT_LT(std::string(k2), std::string(a));
}

}  // namespace
