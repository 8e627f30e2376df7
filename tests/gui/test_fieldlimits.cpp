// test_fieldlimits.cpp - the text fields of the graphical client that carry
// a name of the name table (a release, component, defect or feature, level,
// environment, answer, prefix, severity, login, process, authority or
// interest group or level type, a user's area or an item's reference, one
// each) take as many characters as the command-line programs and the
// server take; the free texts of the column table are held to their
// columns' bytes on OK, and the extraction masks take the programs' width:
// every dialog that a menu item of a list window opens, as its own field
// table built it.
#include "guikit.h"  // gtest before the X headers

#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "actions.h"
#include "dialog.h"
#include "namelimits.h"
#include "stal.h"

namespace {

const char *const PROGRAMS[] = {"Access", "Approval", "Approver", "Component", "Defect", "Environment",
                                "Feature", "File", "Fix", "Host", "Inclusion", "Level", "Linkage", "Notify",
                                "Release", "Report", "Size", "Test", "Track", "User", "Verify"};

// The sandbox with a recording program for every program the menus run.
struct Box : GuiSandbox {
    Box() {
        for (const char *p : PROGRAMS) symlink(RECORDER_BIN, (bin + "/" + p).c_str());
        tavorc("*family:\tfam1\n*userID:\tbob\n*directory:\t" + work + "\n");
    }
};

// The actions of the dispatcher items under a menu bar's pulldowns.
void collectActions(Widget pulldown, std::set<DispatchAction> &out) {
    for (Widget c : children(pulldown)) {
        if (XmIsCascadeButton(c) || XmIsCascadeButtonGadget(c)) {
            if (Widget sub = subMenu(c)) collectActions(sub, out);
            continue;
        }
        if (!XmIsPushButton(c) && !XmIsPushButtonGadget(c)) continue;
        XtCallbackList calls = nullptr;
        XtVaGetValues(c, XmNactivateCallback, &calls, nullptr);
        for (; calls && calls->callback; calls++)
            if (calls->callback == type_1 || calls->callback == type_2 || calls->callback == type_3 ||
                calls->callback == type_4)
                out.insert(reinterpret_cast<DispatchAction>(calls->closure));
    }
}

// The menu bar of a window's shell, none when it has none.
Widget menuBarOf(Widget w) {
    if (XmIsRowColumn(w) && !strcmp(XtName(w), "menubar")) return w;
    if (!XtIsComposite(w)) return nullptr;
    for (Widget c : children(w))
        if (Widget found = menuBarOf(c)) return found;
    return nullptr;
}

// The kind of name a field carries, by its label; "New name:" is the new
// name of what the dialog's first field names.  -1 for any other field.
int kindOfLabel(const std::string &label, int firstKind) {
    static const std::pair<int, NameKind> LABELS[] = {
        {745, NAME_RELEASE},   {843, NAME_RELEASE},  {729, NAME_COMPONENT}, {730, NAME_COMPONENT},
        {749, NAME_COMPONENT}, {773, NAME_LEVEL},    {767, NAME_ENVIRONMENT}, {774, NAME_PREFIX},
        {769, NAME_SEVERITY},  {762, NAME_ANSWER},   {765, NAME_ITEM},       {795, NAME_ITEM},
        {794, NAME_ITEM},      {742, NAME_LOGIN},     {744, NAME_LOGIN},    {743, NAME_LOGIN},      {796, NAME_LOGIN},
        {798, NAME_LOGIN},     {799, NAME_LOGIN},    {800, NAME_LOGIN},      {801, NAME_LOGIN},
        {804, NAME_LOGIN},     {806, NAME_LOGIN},    {819, NAME_LOGIN},      {751, NAME_PROCESS},
        {867, NAME_AUTHORITY}, {865, NAME_INTEREST}, {823, NAME_LEVEL_TYPE}, {809, NAME_AREA},
        {778, NAME_REFERENCE},
    };
    for (const auto &[message, kind] : LABELS)
        if (label == uiText(message)) return kind;
    if (label == uiText(748)) return firstKind;
    return -1;
}

// Opens every dialog that a menu item of a list window opens and calls
// field for each of its text fields with the dialog's record, the field's
// place and the kind of name of the dialog's first field (-1 for none).
void walkDialogFields(const std::function<void(DialogRec *, int, int)> &field) {
    for (int w = 0; w < 20; w++) {
        windowRegistry[w].builder(nullptr, const_cast<char *>("1=0"), nullptr);
        if (!xlumen.window[w]) continue;
        pump(50);
        Widget bar = menuBarOf(xlumen.window[w]);
        if (!bar) continue;
        std::set<DispatchAction> actions;
        collectActions(bar, actions);
        for (DispatchAction action : actions) {
            char *slots[KEY_SLOTS] = {};
            Widget d = action(xlumen.window[w], slots);
            pump(20);
            DialogRec *r = d ? dialogRecord(d) : nullptr;
            if (!r) continue;
            int firstKind = -1;
            for (int k = 0; k < r->fieldCount && k < DIALOG_FIELDS; k++) {
                if (!r->texts[k] || !r->labels[k]) continue;
                if (k == 0 && r->singleValue[k]) firstKind = kindOfLabel(labelOf(r->labels[k]), -1);
                field(r, k, firstKind);
            }
            if (shown(d)) pressDialog(d, XmNcancelCallback);
            pump(20);
        }
    }
}

// Fills every empty required field of r but field k with "x"; the texts
// of those fields and of field k before, to be put back.
std::map<int, std::string> fillRequiredBut(DialogRec *r, int k) {
    std::map<int, std::string> before;
    for (int i = 0; i < r->fieldCount; i++) {
        if (!r->texts[i] || (i != k && !r->requiredTexts[i])) continue;
        char *old = XmTextFieldGetString(r->texts[i]);
        before[i] = old;
        XtFree(old);
        if (i != k && before[i].empty()) XmTextFieldSetString(r->texts[i], const_cast<char *>("x"));
    }
    return before;
}

// The accepted length of a dialog's text field.
int maxLengthOf(DialogRec *r, int k) {
    int maxLength = 0;
    XtVaGetValues(r->texts[k], XmNmaxLength, &maxLength, nullptr);
    return maxLength;
}

TEST(GuiFieldLimits, EveryNameFieldTakesItsNameTableLimit) {
    NEED_XVFB();
    Box box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::map<int, int> checked;  // kind -> fields seen
        walkDialogFields([&](DialogRec *r, int k, int firstKind) {
            if (!r->singleValue[k]) return;
            int kind = kindOfLabel(labelOf(r->labels[k]), firstKind);
            if (kind < 0) return;
            EXPECT_EQ(maxLengthOf(r, k), nameLimit(NameKind(kind)) - 1)
                << "field " << k << " " << labelOf(r->labels[k]) << (r->flagLiteral[k] ? r->flagLiteral[k] : "");
            checked[kind]++;
        });
        // Every kind that the dialogs carry was met, so the walk reached
        // them; report views are named by the client itself.
        for (int kind = 0; kind < NAME_KINDS; kind++) {
            if (kind != NAME_VIEW) {
                EXPECT_GT(checked[kind], 0) << nameLimits[kind].what;
            }
        }
    });
}

// The texts of the column table (namelimits.h) by the flag and the label
// of their fields.
struct Text {
    const char *flag;
    int label;
    ColumnText text;
};
const Text TEXTS[] = {
    {" -name ", 807, COLTEXT_FULL_NAME},    {" -address ", 811, COLTEXT_ADDRESS},
    {" -abstract ", 776, COLTEXT_ABSTRACT}, {" -sizing ", 869, COLTEXT_SIZING},
    {" -target ", 784, COLTEXT_TARGET},     {" -area ", 809, COLTEXT_AREA},
    {" -reference ", 778, COLTEXT_REFERENCE}, {" -description ", 733, COLTEXT_DESCRIPTION},
};

// The row of TEXTS that field k of r carries, none for another field.
const Text *textOf(DialogRec *r, int k) {
    if (!r->flagLiteral[k]) return nullptr;
    for (const Text &t : TEXTS)
        if (strcmp(r->flagLiteral[k], t.flag) == 0 && labelOf(r->labels[k]) == uiText(t.label)) return &t;
    return nullptr;
}

// A text of exactly bytes bytes in as few characters as UTF-8 gives it,
// after lead.
std::string wideText(const std::string &lead, int bytes) {
    std::string s = lead;
    auto left = [&] { return bytes - static_cast<int>(s.size()); };
    while (left() > 4 || left() == 3) s += "\xe2\x82\xac";  // €
    while (left() >= 2) s += "\xc3\xa9";                     // é
    if (left() == 1) s += "x";
    return s;
}

// The free texts that the dialogs pass to a program's flag take as many
// characters as that flag does and are held to the bytes of the column
// that stores them, both from the column table: a user's full name, mail
// address and area (User), an abstract and a reference (Defect, Feature),
// a sizing text (Size), a track's target (Track) and a description
// (Release, Component).
TEST(GuiFieldLimits, EveryTextFieldTakesItsProgramsLimit) {
    NEED_XVFB();
    Box box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::map<std::string, int> checked;  // flag -> fields seen
        walkDialogFields([&](DialogRec *r, int k, int) {
            const Text *t = textOf(r, k);
            if (!t) return;
            EXPECT_EQ(maxLengthOf(r, k), textChars(t->text) - 1) << "field " << k << " " << labelOf(r->labels[k]) << t->flag;
            EXPECT_EQ(r->textBytes[k], textColumn(t->text)) << "field " << k << " " << labelOf(r->labels[k]) << t->flag;
            checked[t->flag]++;
        });
        for (const Text &t : TEXTS) {
            EXPECT_GT(checked[t.flag], 0) << t.flag;
        }
    });
}

// The file and directory masks of the extraction dialogs (File, Release
// and Level, rows of composite dialogs) take as many characters as the
// programs' -fmask and -dmask flags (7: File, Release and Level), so that
// a mask of four digits or more can be typed.
TEST(GuiFieldLimits, EveryMaskFieldTakesTheProgramsLimit) {
    NEED_XVFB();
    static const std::pair<const char *, int> MASKS[] = {{" -fmask ", 827}, {" -dmask ", 828}};
    constexpr int MASK_LIMIT = 8;  // the programs' flag tables: characters plus one
    Box box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::map<std::string, int> checked;  // flag -> fields seen
        walkDialogFields([&](DialogRec *r, int k, int) {
            if (!r->flagLiteral[k]) return;
            for (const auto &[flag, label] : MASKS) {
                if (strcmp(r->flagLiteral[k], flag) != 0 || labelOf(r->labels[k]) != uiText(label)) continue;
                EXPECT_EQ(maxLengthOf(r, k), MASK_LIMIT - 1) << "field " << k << flag;
                checked[flag]++;
            }
        });
        // The File, Release and Level extraction dialogs.
        for (const auto &[flag, label] : MASKS) {
            EXPECT_GE(checked[flag], 3) << flag;
        }
    });
}

// The help pages of the extraction dialogs (File, Level, Release) say what
// their mask fields take: the modes the programs take (1 to 777) in as many
// characters as the fields hold (7), and no limit of digits of their own.
TEST(GuiFieldLimits, TheExtractionHelpPagesSayWhatTheMaskFieldsTake) {
    constexpr int MASK_LIMIT = 8;  // as EveryMaskFieldTakesTheProgramsLimit holds the fields
    static const std::pair<int, const char *> PAGES[] = {
        {176, "Extract Files"}, {285, "Extract Levels"}, {316, "Extract Releases"}};
    init_help_default();
    const std::string takes = "1 to 777 in at most " + std::to_string(MASK_LIMIT - 1) + " characters";
    for (const auto &[page, title] : PAGES) {
        // The page with every run of blanks and line ends as one blank.
        std::string text;
        for (const char *p = help_entries[page].defaultText; *p; p++) {
            bool blank = *p == ' ' || *p == '\n';
            if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : *p;
        }
        EXPECT_EQ(text.rfind(title, 0), 0u) << page;
        for (const char *flag : {"(-fmask)", "(-dmask)"}) {
            size_t at = text.find(flag);
            ASSERT_NE(at, std::string::npos) << page << flag;
            size_t row = text.rfind("permissions:", at);
            ASSERT_NE(row, std::string::npos) << page << flag;
            EXPECT_NE(text.substr(row, at - row).find(takes), std::string::npos) << page << flag << "\n" << text;
        }
        EXPECT_EQ(text.find("digits"), std::string::npos) << page;
    }
}

// OK refuses a text of such a field that its column cannot hold, one byte
// more in fewer characters than the field takes, with the programs' width
// message and runs nothing (every other required field filled); the same
// text one byte shorter passes the check.
TEST(GuiFieldLimits, AMultiByteTextOneBytePastItsColumnIsRefusedOnOk) {
    NEED_XVFB();
    Box box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::map<std::string, int> checked;  // flag -> fields refused
        walkDialogFields([&](DialogRec *r, int k, int) {
            const Text *t = textOf(r, k);
            if (!t || !XtIsSensitive(r->texts[k])) return;
            const int column = textColumn(t->text);
            // A mail address ends in its host.
            const std::string end = t->text == COLTEXT_ADDRESS ? "@" : "x";
            const std::string over = wideText("t", column - 1) + end, at = wideText("t", column - 2) + end;
            ASSERT_EQ(static_cast<int>(over.size()), column) << t->flag;
            std::map<int, std::string> before = fillRequiredBut(r, k);
            XmTextFieldSetString(r->texts[k], const_cast<char *>(over.c_str()));
            char *held = XmTextFieldGetString(r->texts[k]);
            EXPECT_EQ(std::string(held), over) << t->flag << ": the field takes as many characters";
            XtFree(held);
            clearBoxes(xlumen.appShell);
            size_t ran = box.calls().size();
            pressOk(r->dialog);
            pump(50);
            EXPECT_EQ(box.calls().size(), ran) << t->flag << " " << over;
            // The server's own message for the text (1153 for a target).
            const std::string message = tavoMessageNumbers(textMessage(t->text), column, column - 1);
            EXPECT_EQ(errorTexts(xlumen.appShell), std::vector<std::string>{message}) << t->flag;
            clearBoxes(xlumen.appShell);
            XmTextFieldSetString(r->texts[k], const_cast<char *>(at.c_str()));
            EXPECT_EQ(fields_fit_columns(r), 1) << t->flag << " " << at;
            EXPECT_TRUE(errorTexts(xlumen.appShell).empty()) << t->flag;
            checked[t->flag]++;
            for (const auto &[i, text] : before) XmTextFieldSetString(r->texts[i], const_cast<char *>(text.c_str()));
        });
        for (const Text &t : TEXTS) {
            EXPECT_GT(checked[t.flag], 0) << t.flag;
        }
    });
}

}  // namespace

namespace {

// Every one-name field of every dialog holds its name to as many bytes as
// it takes characters: filled to its length with two-byte characters, OK
// runs nothing and gives the programs' message; half as many fit.
TEST(GuiFieldLimits, ATwoByteNameAtAFieldsLengthIsRefusedOnOk) {
    NEED_XVFB();
    Box box;
    inChild([&] {
        setenv("LANG", "C.UTF-8", 1);
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        int refused = 0;
        walkDialogFields([&](DialogRec *r, int k, int) {
            if (!r->singleValue[k] || r->textBytes[k] > 0 || !XtIsSensitive(r->texts[k])) return;
            const int length = maxLengthOf(r, k);
            if (length <= 1 || length > 200) return;
            std::map<int, std::string> before = fillRequiredBut(r, k);
            std::string full, half;
            for (int i = 0; i < length; i++) full += "\xc3\xa9";
            for (int i = 0; i < length / 2; i++) half += "\xc3\xa9";
            const std::string what = labelOf(r->labels[k]) + (r->flagLiteral[k] ? r->flagLiteral[k] : "");
            XmTextFieldSetString(r->texts[k], const_cast<char *>(full.c_str()));
            clearBoxes(xlumen.appShell);
            size_t ran = box.calls().size();
            pressOk(r->dialog);
            pump(50);
            EXPECT_EQ(box.calls().size(), ran) << what << ": no command line with " << 2 * length << " bytes";
            EXPECT_EQ(errorTexts(xlumen.appShell),
                      std::vector<std::string>{tavoMessageNumbers(1153, 2 * length, length)})
                << what;
            clearBoxes(xlumen.appShell);
            XmTextFieldSetString(r->texts[k], const_cast<char *>(half.c_str()));
            EXPECT_EQ(fields_fit_columns(r), 1) << what;
            refused++;
            for (const auto &[i, text] : before) XmTextFieldSetString(r->texts[i], const_cast<char *>(text.c_str()));
        });
        EXPECT_GT(refused, 100) << "the walk met the one-name fields";
    });
}

}  // namespace
