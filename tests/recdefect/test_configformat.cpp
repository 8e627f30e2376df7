// test_configformat.cpp - the report formats of configField/ with their
// defaults, malformed format files rejected with a logged message, the
// report-row formatter, and the raw report of a family with configurable
// fields.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "msg.h"
#include "rectest.h"
#include "testerror.h"

using ConfigFormatTest = ConfigTest;

// Checks how the format files below the family home become entries of confFormatTbl, and how
// confFormatRow prints a row with such a format. The file tests write a file, call
// readConfigReport and compare the entries, with expectDefaults standing for an object whose file
// gives nothing. Each object has four entries counted from its firstFormat; for defects they are 1
// stanza, 2 raw, 3 table and 4 header. The formatter test binds formatOffset and formatInt by hand
// instead. The last test joins the two halves by running reports over the defect view with the
// formats that were read.
static const char *DEFECT_FORMAT = "configField/DefectConfigFormat";

// The five sections of a format file as fieldtool writes them.
static std::string formatFile(const std::string &stanza, const std::string &stanzaColumns, const std::string &table,
                              const std::string &tableColumns, const std::string &header) {
    // A section is closed by a ':' at the start of a line, so each text passed in has to end with
    // a newline. The '#' lines are comments to the reader, which tells the sections apart by their
    // order alone.
    return "# StanzaViewFormat\n" + stanza + ":\n# StanzaViewColumn\n" + stanzaColumns + ":\n# TableViewFormat\n" +
           table + ":\n# TableViewColumn\n" + tableColumns + ":\n# TableViewHeader\n" + header + ":\n";
}

// Expects the four formats of the object at index o of configObjects to be
// the built-in defaults (stanza, table, header; raw always is).
static void expectDefaults(int o) {
    const ConfigObject &obj = configObjects[o];
    int b = obj.firstFormat;
    EXPECT_STREQ(confFormatTbl[b + CONF_STANZA].format, msgFormat(obj.stanzaMessage));
    // The id leads every column list and takes slot 1, which is why the first directive of a
    // format prints slot 2.
    EXPECT_EQ(std::string(confFormatTbl[b + CONF_STANZA].columns), std::string("id,") + obj.stanzaColumns);
    // The raw columns are not compared here, because the family's configurable columns are
    // appended to them; a test that defines none compares them itself.
    EXPECT_STREQ(confFormatTbl[b + CONF_RAW].format, msgFormat(obj.rawMessage));
    EXPECT_STREQ(confFormatTbl[b + CONF_TABLE].format, msgFormat(obj.tableMessage));
    EXPECT_EQ(std::string(confFormatTbl[b + CONF_TABLE].columns), std::string("id,") + obj.tableColumns);
    EXPECT_STREQ(confFormatTbl[b + CONF_HEADER].format, msgFormat(obj.headerMessage));
    EXPECT_STREQ(confFormatTbl[b + CONF_HEADER].columns, "");
}

TEST_F(ConfigFormatTest, WithoutFilesEveryFormatIsItsDefault) {
    ASSERT_EQ(mkdir((family.home + "/configField/UserConfigFormat").c_str(), 0700), 0);  // unreadable: as missing
    EXPECT_EQ(readConfigReport(), 0);
    for (int o = 0; o < 4; o++) {
        SCOPED_TRACE(configObjects[o].name);
        expectDefaults(o);
        EXPECT_EQ(std::string(confFormatTbl[configObjects[o].firstFormat + CONF_RAW].columns),
                  std::string("id,") + configObjects[o].rawColumns);
    }
    EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(ConfigFormatTest, AFormatFileGivesItsSectionsByPosition) {
    // The stanza text begins with an empty line, which must be kept, and holds a comment line,
    // which must vanish.
    writeHomeFile(DEFECT_FORMAT, formatFile("\nname      %s\n# a comment inside\nabstract  %-20.20s\n", "name,\nabstract\n",
                                            "%-10.10s %5ld 100%%\n", "name, age\n", "name       age\n"));
    ASSERT_EQ(readConfigReport(), 0);
    EXPECT_STREQ(confFormatTbl[1].format, "\nname      %s\nabstract  %-20.20s\n");
    // Every newline of a column section turns into a blank, the last one too, hence the blank at
    // the end: "name,\nabstract\n" becomes "name, abstract ".
    EXPECT_STREQ(confFormatTbl[1].columns, "id,name, abstract ");
    // The doubled percent sign is stored as written; it becomes a single one only when a row is
    // printed.
    EXPECT_STREQ(confFormatTbl[3].format, "%-10.10s %5ld 100%%\n");
    EXPECT_STREQ(confFormatTbl[3].columns, "id,name, age ");
    EXPECT_STREQ(confFormatTbl[4].format, "name       age\n");
    EXPECT_STREQ(confFormatTbl[4].columns, "");
    EXPECT_STREQ(confFormatTbl[2].format, msgFormat(670));  // the raw form is always the default
    // The file belongs to the defects, so the object at index 1 keeps its defaults.
    expectDefaults(1);

    // Sections not closed before the end of the file keep their defaults.
    writeHomeFile(DEFECT_FORMAT, "%s\n:\nname\n:\n%s\n");
    ASSERT_EQ(readConfigReport(), 0);
    EXPECT_STREQ(confFormatTbl[1].format, "%s\n");
    EXPECT_STREQ(confFormatTbl[1].columns, "id,name ");
    // Only two ':' lines were written, so the third section was still open at the end of the file
    // and its "%s\n" is dropped, not taken as the table format. The header section never began.
    EXPECT_STREQ(confFormatTbl[3].format, msgFormat(740));
    EXPECT_STREQ(confFormatTbl[4].format, msgFormat(697));
    EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(ConfigFormatTest, CarriageReturnsBeforeTheNewlinesAreLineEnds) {
    std::string text = formatFile("\nname      %s\nage       %ld\n", "name,\nage\n", "%-10.10s %5ld\n", "name, age\n",
                                  "name       age\n");
    std::string crlf;
    // Each newline becomes a carriage return and a newline; the formats and columns read must
    // equal those of the plain file, with no carriage return left in them.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeHomeFile(DEFECT_FORMAT, crlf);
    ASSERT_EQ(readConfigReport(), 0);
    EXPECT_STREQ(confFormatTbl[1].format, "\nname      %s\nage       %ld\n");
    EXPECT_STREQ(confFormatTbl[1].columns, "id,name, age ");
    EXPECT_STREQ(confFormatTbl[3].format, "%-10.10s %5ld\n");
    EXPECT_STREQ(confFormatTbl[3].columns, "id,name, age ");
    EXPECT_STREQ(confFormatTbl[4].format, "name       age\n");
    EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(ConfigFormatTest, MalformedFormatFilesAreRejectedWhole) {
    // Pieces that are accepted together. Most cases swap in one bad piece, so that a rejection can
    // only come from that piece; the table format has two directives for its two columns.
    const std::string good = "%s\n", cols = "name\n", table = "%-5.5s %3ld\n", tcols = "name,age\n", head = "h\n";
    // With its newline this line has 999 characters, which is still allowed. Two of them and
    // "xx\n" make 2001, so that case is refused for the length of the section and not of a line.
    const std::string longLine = std::string(998, 'x') + "\n";
    std::string fifty;
    for (int i = 0; i < 50; i++) fifty += (i ? "," : "") + std::string("c") + std::to_string(i);
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"%n", formatFile("%s%n\n", cols, table, tcols, head)},
        {"%d", formatFile(good, cols, "%-5.5s %3d\n", tcols, head)},
        {"%x", formatFile("%x\n", cols, table, tcols, head)},
        {"star width", formatFile("%*s\n", cols, table, tcols, head)},
        {"star precision", formatFile("%.*s\n", cols, table, tcols, head)},
        {"positional", formatFile("%1$s\n", cols, table, tcols, head)},
        {"%f", formatFile("%5.2f\n", cols, table, tcols, head)},
        {"zero flag on a text", formatFile("%05s\n", cols, table, tcols, head)},
        {"%lld", formatFile(good, cols, "%-5.5s %3lld\n", tcols, head)},
        {"four-digit width", formatFile("%1000s\n", cols, table, tcols, head)},
        {"lone %", formatFile("100%\n", cols, table, tcols, head)},
        {"more directives than columns", formatFile("%s %s\n", cols, table, tcols, head)},
        {"directive in the header", formatFile(good, cols, table, tcols, "%s\n")},
        {"column that is an expression", formatFile(good, "name||'x'\n", table, tcols, head)},
        {"subquery for a column", formatFile(good, "(select login from USERS)\n", table, tcols, head)},
        {"keyword column", formatFile(good, "from\n", table, tcols, head)},
        {"empty column", formatFile(good, "name,,age\n", table, tcols, head)},
        {"no column", formatFile(good, "\n", table, tcols, head)},
        {"50 columns", formatFile(good, fifty + "\n", table, tcols, head)},
        {"line of 1000 characters", formatFile(std::string(1000, 'x') + "\n", cols, table, tcols, head)},
        {"section of 2000 characters", formatFile(longLine + longLine + "xx\n", cols, table, tcols, head)},
        {"NUL byte", formatFile(std::string("a\0b\n", 4), cols, table, tcols, head)},
        {"last line without its line end", [&] {
             std::string t = formatFile(good, cols, table, tcols, head);
             t.pop_back();  // the last ':' line without its newline
             return t;
         }()},
        {"one unterminated line", "%s"},
        {"unterminated line in an open section", good + ":\n" + cols + ":\n%-5.5s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = writeHomeFile(DEFECT_FORMAT, c.text);
        // Messages of the previous case would otherwise count against the single one expected
        // below.
        clearErrors();
        EXPECT_EQ(readConfigReport(), 990);
        // One bad section discards the whole file: sections before it that were well formed fall
        // back to their defaults too.
        expectDefaults(0);
        ASSERT_EQ(loggedErrors().size(), 1u);
        EXPECT_EQ(lastError(), rejectText(990, "readConfigReport", path));
    }
    // 49 columns are the most.
    std::string most;
    // Together with the id these fill 50 columns. The stanza has a single directive, so fewer
    // directives than columns are accepted, while more are not.
    for (int i = 0; i < 49; i++) most += (i ? "," : "") + std::string("c") + std::to_string(i);
    writeHomeFile(DEFECT_FORMAT, formatFile(good, most + "\n", table, tcols, head));
    EXPECT_EQ(readConfigReport(), 0);
}

// Points the formatter's slots at test values: slot 2 a text, 3 an integer,
// 4 a text beginning with digits, every other slot an empty text.
struct Slots {
    char text[8] = "abc";
    int number = 42;
    char digits[8] = "12x";
    char empty[1] = "";
    Slots() {
        // The formatter reads whatever slot a directive falls on, so each slot needs a valid
        // string even where no column is bound. The slots point into this object, which therefore
        // has to outlive every row printed with them.
        for (char *&slot : formatOffset) slot = empty;
        formatOffset[2] = text;
        formatOffset[3] = reinterpret_cast<char *>(&number);
        formatOffset[4] = digits;
        formatInt.count = 1;
        // Marks slot 3 as an integer. Without this pair the address in the slot would be taken for
        // that of a text.
        formatInt.pair[0] = {3, &number};
    }
    ~Slots() {
        for (char *&slot : formatOffset) slot = empty;
        formatInt.count = 0;
    }
};

TEST(ConfigFormatter, PrintsOnlyAllowedDirectivesFromTheBoundSlots) {
    Slots slots;
    // The result is the number of characters written, or -1 at the first directive that is
    // refused; the text before it stays in the buffer, as "ab" does for "ab%n". In the second case
    // %-5.2s gives "ab" and three blanks, %05ld gives 00042, and %-4ld takes the leading digits of
    // "12x" and pads them to four, which with three bars makes 17.
    const struct {
        const char *format;
        int result;
        const char *out;
    } cases[] = {
        {"%s|%ld|%s\n", 11, "abc|42|12x\n"},
        {"%-5.2s|%05ld|%-4ld|", 17, "ab   |00042|12  |"},
        {"%ld|%s|%+ld", 8, "0|42|+12"},  // a text as a number, an integer as text
        {"100%% %s", 8, "100% abc"},
        {"%s%s%s%s%s", 8, "abc4212x"},  // slots without a column print as empty text
        {"ab%n", -1, "ab"},
        {"%s%d", -1, "abc"},
        {"%*s", -1, ""},
        {"%1$s", -1, ""},
        {"%#ld", -1, ""},
        {"%0s", -1, ""},
        {"%ls", -1, ""},
        {"%5", -1, ""},
        {"x%", -1, "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        char out[64];
        int n = confFormatRow(out, sizeof out, c.format);
        EXPECT_EQ(n, c.result);
        EXPECT_STREQ(out, c.out);
        int directives = -1;
        // The check made when a file is read and the formatter must agree: a format that passes
        // the one may not fail in the other.
        EXPECT_EQ(confFormatCheck(c.format, &directives), c.result < 0 ? -1 : 0);
    }

    // The values after dbConvertRout, and the addresses again after
    // resetConfigAddr.
    char out[64];
    EXPECT_EQ(dbConvertRout(), 1);
    // After the conversion the slot no longer points at the integer itself, yet %5ld must still
    // print 42 in five places: 3 + 1 + 5 + 1 + 3 = 13 characters.
    EXPECT_NE(formatOffset[3], reinterpret_cast<char *>(&slots.number));
    EXPECT_EQ(confFormatRow(out, sizeof out, "%s|%5ld|%s"), 13);
    EXPECT_STREQ(out, "abc|   42|12x");
    resetConfigAddr();
    EXPECT_EQ(formatOffset[3], reinterpret_cast<char *>(&slots.number));

    // The output is cut at the buffer; no directive reads past slot 50.
    EXPECT_EQ(confFormatRow(out, 5, "%s%ld%s"), 4);
    // The whole row would be the 8 characters "abc4212x". A buffer of 5 holds four and the
    // terminator, and the result counts what was written, unlike that of snprintf.
    EXPECT_STREQ(out, "abc4");
    std::string most, beyond;
    // 49 directives use slots 2 to 50; one more would need slot 51, so the longer format is
    // refused as a whole.
    for (int i = 0; i < 49; i++) most += "%s";
    beyond = most + "%s";
    int directives = 0;
    EXPECT_EQ(confFormatCheck(most.c_str(), &directives), 0);
    EXPECT_EQ(directives, 49);
    EXPECT_EQ(confFormatRow(out, sizeof out, most.c_str()), 8);
    EXPECT_EQ(confFormatRow(out, sizeof out, beyond.c_str()), -1);
    // With no room even for the terminator the call fails.
    EXPECT_EQ(confFormatRow(out, 0, "x"), -1);
}

// The raw lines and stanzas of a report over the defect view.
static struct {
    // The display routine is not handed the format, so it travels through this variable. Set the
    // format and clear the lines before each report.
    std::vector<std::string> lines;
    const char *format;
} printed;

// A display routine: integer columns as values, the row through the format.
static int printRow(void *) {
    char line[4096];
    // The order matters: integers are converted before the row is formatted, and the bound
    // addresses are put back afterwards, so that the next row starts from the original bindings.
    dbConvertRout();
    EXPECT_GE(confFormatRow(line, sizeof line, printed.format), 0);
    resetConfigAddr();
    printed.lines.push_back(line);
    return 0;
}

TEST_F(ConfigFormatTest, TheRawReportHasEveryFieldWhateverTheFamilyDefines) {
    addDefectColumns({"CF_A", "CF_B", "CF_C"});
    writeHomeFile("configField/DefectConfigTbl",
                  "yes|CF_A|alpha|A:|A|yes|no|\nyes|CF_B|beta|B:|B|yes|no|\nyes|CF_C|gamma|C:|C|yes|no|\n");
    // The fields are read before the formats, because the raw column list takes in the columns
    // defined here.
    ASSERT_EQ(readConfigFields(&defTbl, "configField/DefectConfigTbl"), 0);
    ASSERT_EQ(readConfigReport(), 0);
    addItem(1, "defect", "d1");
    sql("UPDATE DEFECTS SET AGE=7 WHERE ID=1");
    ConfigFieldValues values{};
    // Only the first and third fields get a value, so a column that slipped by one position would
    // show up in the line.
    strcpy(values.value[0], "one");
    strcpy(values.value[2], "three");
    ASSERT_EQ(dbgUpdateConfParm(&defTbl, &values, "Defects", 1), 0);

    char msg[MSG_BUFF_SIZE] = "";
    printed.lines.clear();
    printed.format = confFormatTbl[2].format;
    ASSERT_EQ(dbReport(TBL_DEFECTVIEW, "name = 'd1'", printRow, msg, confFormatTbl[2].columns), 0) << msg;
    ASSERT_EQ(printed.lines.size(), 1u);
    std::string line = printed.lines[0];
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    std::vector<std::string> fields;
    size_t start = 0;
    // Each pass takes the text up to the next bar and goes on behind it. The piece after the last
    // bar is added below, so 43 bars give 44 fields, empty ones included.
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(line.substr(start, bar - start));
    fields.push_back(line.substr(start));
    // 24 fixed fields, 0 to 23, are followed by places for the 20 configurable fields a table may
    // have, 24 to 43. Three are defined here, so the 17 from 27 on are empty.
    ASSERT_EQ(fields.size(), 44u);
    EXPECT_EQ(fields[0], "d");
    EXPECT_EQ(fields[1], "d1");
    EXPECT_EQ(fields[2], "comp");
    EXPECT_EQ(fields[9], "7");  // age, a number column
    EXPECT_EQ(fields[24], "one");
    EXPECT_EQ(fields[25], "");
    EXPECT_EQ(fields[26], "three");
    for (size_t i = 27; i < 44; i++) EXPECT_EQ(fields[i], "") << i;

    printed.lines.clear();
    printed.format = confFormatTbl[1].format;
    ASSERT_EQ(dbReport(TBL_DEFECTVIEW, "name = 'd1'", printRow, msg, confFormatTbl[1].columns), 0) << msg;
    ASSERT_EQ(printed.lines.size(), 1u);
    // The newlines on both sides make this match a complete line, label and value together.
    EXPECT_NE(printed.lines[0].find("\nage           7\n"), std::string::npos) << printed.lines[0];
    EXPECT_NE(printed.lines[0].find("\nname          d1\n"), std::string::npos);
}
