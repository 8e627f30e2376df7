// test_texts.cpp - the built-in texts of the UI and help catalogues: the
// MessageId rule of the numbered messages, formatting into the shared
// buffer, the help pages, and the multibyte measures.
#include "guikit.h"  // gtest before the X headers

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stal.h"

namespace {

TEST(GuiTexts, NumberedMessagesCarryTheirMessageId) {
    initialize();
    xlumen.uiCatalog = catalogOpen("/nonexistent/tavoui.cat", 0);
    for (int n = 993; n <= 1062; n++) {
        char id[16];
        snprintf(id, sizeof id, "2059-%03d ", n - 993);
        EXPECT_EQ(strncmp(uiText(n), id, 9), 0) << n << ": " << uiText(n);
    }
    EXPECT_STREQ(msgGet(993), "2059-000 Cannot create another process at this time.\n"
                              "         Try again later or use local problem reporting\n         procedures.\n");
    EXPECT_STREQ(msgGet(1097, 3, 10), "3 out of 10 selected");
    EXPECT_STREQ(uiText(1099), "");
    EXPECT_STREQ(uiText(444), "TAVO - Information");
    EXPECT_STREQ(uiText(960), "Tasks");
    EXPECT_STREQ(uiText(1056), "2059-063 This action requires that an item be selected.");
    // A user's text is an argument, never the format.
    EXPECT_STREQ(msgGet(1008, "%s%n%x"), "2059-015 The \"%s%n%x\" window does not exist or cannot be\n"
                                         "         specified in the task list.\n");
}

TEST(GuiTexts, HelpPagesStartWithTheirTitleAndAnEmptyLine) {
    initialize();
    EXPECT_EQ(help_entries[0].defaultText, nullptr);
    for (int n = 1; n < 435; n++) {
        const char *page = help_entries[n].defaultText;
        ASSERT_NE(page, nullptr) << n;
        EXPECT_EQ(help_entries[n].number, n);
        EXPECT_EQ(help_entries[n].set, 1);
        if (*page) EXPECT_NE(strstr(page, "\n\n"), nullptr) << n;
    }
    EXPECT_STREQ(help_entries[435].defaultText, "");
    EXPECT_EQ(strncmp(help_entries[37].defaultText, "Help Dialog Box\n\nThe help information", 36), 0);
    EXPECT_EQ(strncmp(help_entries[1].defaultText, "TAVO - Tasks Window\n\n", 21), 0);
}

TEST(GuiTexts, MultibyteMeasuresCountCharacters) {
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(get_MB_strlen("", 4), 0);
    EXPECT_EQ(get_MB_strlen("abcdefghij", 4), 5);
    EXPECT_EQ(get_MB_strlen("ab\xff" "cd", 10), -1);
    EXPECT_EQ(get_dsp_width("\xc3\xa9t\xc3\xa9"), 3);
    EXPECT_EQ(get_dsp_width("ab\xff"), 3) << "an invalid text counts its bytes";
    EXPECT_EQ(get_dsp_width("\xe4\xb8\xad"), 1) << "a double-width character is one column";
    setlocale(LC_CTYPE, "C");
}

// The installed catalogues hold the built-in texts byte for byte, so that
// a client with NLSPATH set shows what it shows without it.
TEST(GuiTexts, TheBuiltCataloguesHoldTheDefaultTexts) {
    initialize();
    setenv("NLSPATH", NLS_DIR "/C/%N", 1);
    nl_catd ui = catalogOpen("tavoui.cat", 0), help = catalogOpen("tavohelp.cat", 0);
    ASSERT_NE(ui, (nl_catd)-1);
    ASSERT_NE(help, (nl_catd)-1);
    const char *missing = "\x01missing";
    int found = 0;
    for (int n = 1; n <= UI_MSG_COUNT; n++) {
        if (!*msg_entries[n]) continue;
        EXPECT_STREQ(catalogGet(ui, 1, n, missing), msg_entries[n]) << "UI message " << n;
        found++;
    }
    EXPECT_GT(found, 500);
    for (int n = 1; n < HELP_COUNT; n++) {
        if (!*help_entries[n].defaultText) continue;
        EXPECT_STREQ(catalogGet(help, 1, n, missing), help_entries[n].defaultText) << "help page " << n;
    }
    catalogClose(ui);
    catalogClose(help);
    unsetenv("NLSPATH");
}

}  // namespace
