// ageclear's arithmetic over a fixed clock, with the local time zone UTC:
// the base time one day before the add date, the whole days since, and the
// working days among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tools.h"

namespace {

constexpr time_t kDay = 24 * 60 * 60;

// 00:00 UTC of a day of December 2026 (the 26th is a Saturday).
time_t december(int day) {
    struct tm tm = {};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = day;
    return timegm(&tm);
}

class AgeCalc : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(AgeCalc, WorkingDaysCountTheMondaysToFridaysAfterTheBaseDay) {
    const struct {
        int baseDay;  // December 2026: 26 Saturday, 27 Sunday, 28 Monday, 29 Tuesday
        int days;
        int working;
    } cases[] = {
        {26, 1, 0}, {26, 2, 1}, {26, 7, 5},                                    // from a Saturday
        {29, 4, 3}, {29, 5, 3}, {29, 6, 4},                                    // from a Tuesday
        {28, 8, 6}, {28, 9, 7}, {28, 10, 8}, {28, 11, 9}, {28, 12, 9},         // from a Monday
        {28, 13, 9}, {28, 14, 10}, {28, 0, 0}, {28, 700, 500},
        {27, 8, 6},                                                            // Sunday to the Monday after next
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.baseDay << ", " << c.days << " days");
        time_t base = december(c.baseDay) + 9 * 3600;
        time_t now = base + c.days * kDay + 3600;  // a part day does not count
        EXPECT_EQ(ageDays(base, now, AGE_WORKWEEK), c.working);
        EXPECT_EQ(ageDays(base, now, AGE_FULLWEEK), c.days);
    }
}

TEST_F(AgeCalc, TheWorkingAgeNeverFallsAsDaysGoBy) {
    for (int day = 26; day <= 32; day++) {
        time_t base = december(day);
        int last = 0;
        for (int d = 0; d < 40; d++) {
            int age = ageDays(base, base + d * kDay, AGE_WORKWEEK);
            EXPECT_GE(age, last);
            EXPECT_LE(age - last, 1);
            last = age;
        }
    }
}

TEST_F(AgeCalc, TheBaseTimeIsTheDayBeforeTheAddDateAtTheCurrentClockTime) {
    time_t monday = december(28) + 10 * 3600 + 5 * 60 + 7;  // 10:05:07
    const struct {
        const char *addDate;
        time_t now;
        time_t base;
    } cases[] = {
        {"126/12/28 09:00:00", monday, monday - kDay},
        {"126/12/28 23:59:59", monday, monday - kDay},  // the time part is not used
        {"126/12/01 00:00:00", monday, monday - 28 * kDay},
        {"127/01/01 00:00:00", monday, monday + 3 * kDay},  // day 0 is the last of the month before
        {"26/12/28 00:00:00", monday, monday - 100 * 365 * kDay - 25 * kDay - kDay},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addDate);
        time_t base = 0;
        ASSERT_EQ(ageBaseTime(c.addDate, c.now, &base), 0);
        EXPECT_EQ(base, c.base);
    }
}

TEST_F(AgeCalc, ARowAddedTodayIsOneDayOld) {
    const struct {
        int today;
        int working;
    } cases[] = {{26, 0}, {27, 0}, {28, 1}, {29, 1}, {1 + 31, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.today);
        time_t now = december(c.today) + 12 * 3600;
        struct tm tm;
        gmtime_r(&now, &tm);
        char addDate[32];
        snprintf(addDate, sizeof addDate, "%02d/%02d/%02d 08:00:00", tm.tm_year, tm.tm_mon + 1, tm.tm_mday);
        time_t base;
        ASSERT_EQ(ageBaseTime(addDate, now, &base), 0);
        EXPECT_EQ(ageDays(base, now, AGE_FULLWEEK), 1);
        EXPECT_EQ(ageDays(base, now, AGE_WORKWEEK), c.working);
    }
}

TEST_F(AgeCalc, AddDatesWithoutTheirThreePartsAndFutureDates) {
    time_t now = december(28), base;
    for (const char *bad : {"", "126/12", "126/12/28", "126-12-28 00:00:00", "x/y/z 00:00:00"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ageBaseTime(bad, now, &base), 1);
    }
    EXPECT_EQ(ageBaseTime(nullptr, now, &base), 1);
    ASSERT_EQ(ageBaseTime("126/12/31 00:00:00", now, &base), 0);
    EXPECT_EQ(ageDays(base, now, AGE_FULLWEEK), -2);
    EXPECT_EQ(ageDays(base, now, AGE_WORKWEEK), 0);
}

}  // namespace
