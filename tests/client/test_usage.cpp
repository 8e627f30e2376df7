// The usage texts of Defect and Feature against their flag tables: every
// flag that an action's usage lines name is one the action takes, and every
// flag the action needs is named there.  (-configInfo has no usage lines.)
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "itemcmd.h"
#include "releaseflags.h"
#include "msg.h"
#include "namelimits.h"

namespace {

// The flags that each action's part of a usage text names, by the action's
// flag ("-return"); each part begins with the command's name.
std::map<std::string, std::set<std::string>> usageFlags(const char *command, const char *usage) {
    std::map<std::string, std::set<std::string>> out;
    std::string text = usage;
    const std::regex flag("-[a-zA-Z]+");
    std::string name = std::string(command) + " -";
    std::string action;
    size_t at = 0;
    while (true) {
        size_t next = text.find(name, at + 1);
        std::string piece = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        std::smatch m;
        std::string rest = piece;
        bool first = true;
        while (std::regex_search(rest, m, flag)) {
            if (first) action = m.str();
            else out[action].insert(m.str());
            first = false;
            rest = m.suffix();
        }
        if (next == std::string::npos) break;
        at = next;
    }
    return out;
}

TEST(Usage, EachActionsUsageNamesTheFlagsItTakesAndNeeds) {
    for (bool defect : {true, false}) {
        CmdCommand c = itemcmd::makeCommand(defect);
        auto parts = usageFlags(c.name, msgFormat(c.usage));
        EXPECT_GE(parts.size(), 13u) << c.name;
        for (int a = 0; a < c.numActions; a++) {
            const char *action = c.flags[c.actions[a].flag].name;
            if (!parts.count(action)) continue;  // an action the usage does not show (-configInfo)
            const std::set<std::string> &named = parts[action];
            for (int f = 0; f < c.numFlags; f++) {
                const CmdFlag &flag = c.flags[f];
                bool refused = (flag.badBy & (1u << a)) != 0, needed = (flag.needBy & (1u << a)) != 0;
                if (named.count(flag.name)) {
                    EXPECT_FALSE(refused) << c.name << " " << action << " lists " << flag.name;
                }
                if (needed) {
                    EXPECT_TRUE(named.count(flag.name)) << c.name << " " << action << " needs " << flag.name;
                }
            }
        }
    }
}

// The flags of Defect and Feature that carry a name of an item, a level or
// an environment take the one name table's limit, so that no name another
// command takes is refused here (or one refused elsewhere taken).
TEST(Usage, TheNamesOfItemsLevelsAndEnvironmentsTakeTheNameTablesLimits) {
    const struct {
        const char *flag;
        NameKind kind;
    } named[] = {
        {"-accept", NAME_ITEM}, {"-assign", NAME_ITEM},    {"-cancel", NAME_ITEM},     {"-design", NAME_ITEM},
        {"-modify", NAME_ITEM}, {"-note", NAME_ITEM},      {"-reopen", NAME_ITEM},     {"-return", NAME_ITEM},
        {"-review", NAME_ITEM}, {"-size", NAME_ITEM},      {"-verify", NAME_ITEM},     {"-view", NAME_ITEM},
        {"-name", NAME_ITEM},   {"-duplicate", NAME_ITEM}, {"-level", NAME_LEVEL},     {"-environment", NAME_ENVIRONMENT},
        {"-release", NAME_RELEASE}, {"-component", NAME_COMPONENT}, {"-answer", NAME_ANSWER},
        {"-prefix", NAME_PREFIX},   {"-severity", NAME_SEVERITY},
    };
    for (bool defect : {true, false}) {
        CmdCommand c = itemcmd::makeCommand(defect);
        for (const auto &n : named) {
            const CmdFlag *flag = nullptr;
            for (int f = 0; f < c.numFlags; f++) {
                if (strcmp(c.flags[f].name, n.flag) == 0) flag = &c.flags[f];
            }
            ASSERT_NE(flag, nullptr) << c.name << " " << n.flag;
            EXPECT_EQ(flag->limit, nameLimit(n.kind)) << c.name << " " << n.flag;
        }
    }
}

// The flags of Release that carry a release or a component name take the
// name table's limits, and so does the check of each name it creates.
TEST(Usage, TheReleaseNamesOfReleaseTakeTheNameTablesLimit) {
    using namespace releaseflags;
    const struct {
        int flag;
        NameKind kind;
    } named[] = {
        {CREATE, NAME_RELEASE},  {DELETE, NAME_RELEASE},   {EXTRACT, NAME_RELEASE},      {LINK, NAME_RELEASE},
        {MODIFY, NAME_RELEASE},  {NAME, NAME_RELEASE},     {RECREATE, NAME_RELEASE},     {TO, NAME_RELEASE},
        {VIEW, NAME_RELEASE},    {COMPONENT, NAME_COMPONENT}, {ENVIRONMENT, NAME_ENVIRONMENT},
    };
    for (const auto &n : named) {
        EXPECT_EQ(releaseFlags[n.flag].limit, nameLimit(n.kind)) << releaseFlags[n.flag].name;
    }
}

}  // namespace
