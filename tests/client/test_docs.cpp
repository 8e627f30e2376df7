// The tree's own documents against the tree: every folder that the README's
// Layout table names exists, and the column catalog's comments speak of
// the schema itself, never of a document outside the tree.  Read from the
// source tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// The lines of a file of the source tree.
std::vector<std::string> sourceLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(std::string(SOURCE_DIR) + "/" + path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Docs, EveryFolderOfTheReadmeLayoutExists) {
    std::vector<std::string> lines = sourceLines("README.md");
    ASSERT_FALSE(lines.empty());
    bool inLayout = false;
    int folders = 0;
    const std::regex quoted("`([^`]+)`");
    for (const std::string &line : lines) {
        if (line.rfind("## ", 0) == 0) inLayout = line == "## Layout";
        if (!inLayout || line.rfind("| `", 0) != 0) continue;
        std::string cell = line.substr(1, line.find('|', 1) - 1);  // the folder column
        for (std::sregex_iterator m(cell.begin(), cell.end(), quoted), end; m != end; ++m) {
            std::string folder = (*m)[1];
            struct stat st;
            EXPECT_TRUE(stat((std::string(SOURCE_DIR) + "/" + folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                << folder;
            folders++;
        }
    }
    EXPECT_GE(folders, 10) << "the Layout table was found";
}

TEST(Docs, TheColumnCatalogsCommentsDescribeTheSchemaOnly) {
    std::vector<std::string> lines = sourceLines("src/lib/server/db/common/columns.def");
    ASSERT_FALSE(lines.empty());
    const std::regex outside("\\bparts?\\b", std::regex::icase);
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("#", 0) != 0) continue;
        EXPECT_FALSE(std::regex_search(lines[i], outside)) << "line " << i + 1 << ": " << lines[i];
    }
}

}  // namespace
