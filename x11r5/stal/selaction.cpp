// selaction.cpp - selection actions: one command per selected line of a
// list window, built from a selection template whose "%s" placeholders take
// the line's keys, run in the order of the selection until one fails.
//
// Placeholders are filled by our own routine, never by handing the
// template to printf: each key goes in as one shell word.  Processed lines
// are deselected and leave the selection list as the batch goes, so after
// a failure the selection holds exactly the lines not yet done.
#include <Xm/List.h>

#include <string>

#include "stal.h"

constexpr size_t COMMAND_BYTES = 4096;

// Fills the "%s" placeholders of a template with the keys (one shell word
// each; placeholders past the fourth get the empty word) into command.
// 0, or message 1100 when the line would pass the command buffer.
int fill_template(std::string &command, const char *templ, char *const keys[4]) {
    command.clear();
    int k = 0;
    for (const char *p = templ; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            shellWord(command, k < 4 ? keys[k] : "");
            k++;
            p++;
        } else {
            command += *p;
        }
    }
    return command.size() >= COMMAND_BYTES ? 1100 : 0;
}

// Runs the filled template once per selection record of the block from its
// head, until a command writes on standard error.  Collects the output in
// *outputText (toolkit allocator, none when nothing was printed) and the
// failing command's error text in *errorText; counts the lines done in
// *doneCount.  Returns 1 when every line was processed, 0 otherwise.
int issue_batch_commands(const char *templ, Widget list, int *doneCount, SelectionBlock *block, char **errorText,
                         char **outputText) {
    std::string collected;
    bool any = false;
    while (block->head) {
        SelectionRecord *r = block->head;
        std::string command;
        if (fill_template(command, templ, r->key) != 0) {
            *errorText = XtNewString(msgGet(1100, (int)COMMAND_BYTES - 1));
            break;
        }
        char *output;
        lumen_command(command.c_str(), &output, errorText, nullptr);
        if (output) collected += output, any = true;
        XtFree(output);
        if (*errorText) break;
        if (list) {
            XmListDeselectPos(list, r->position);
            XmUpdateDisplay(list);
        }
        (*doneCount)++;
        remove_link(block, list, r);
    }
    if (any) *outputText = XtNewString(collected.c_str());
    return *errorText == nullptr;
}
