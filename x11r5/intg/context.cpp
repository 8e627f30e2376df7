// context.cpp - the tool-bus context of what softtavo sends (set, saved,
// restored), the life of a request record, the FAILURE reply of a refused
// request, the busy and ready notices around every command line, the
// FILE-MODIFIED notice and bringing the windows back from icons.
//
// Sending reports nothing back: a message the bus cannot take is lost.
// The requests pending in open dialogs are kept here, one copy per dialog,
// until the dialog is destroyed.
#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog.h"
#include "softtavo.h"

// A request pending in the dialog opened for it.
struct PendingDialog {
    Widget dialog;
    std::unique_ptr<SoftMessage> request;
};

static struct {
    std::vector<PendingDialog> pending;
} ctx;

// Copies a library string into a field of 1025 bytes and frees it.
static void takeContext(char *field, char *text) {
    snprintf(field, SM_PATH, "%s", text ? text : "");
    edl_free_string(text);
}

// The context becomes the host, directory and file of the message being
// handled.
void set_context_to_message() {
    char *host = edl_message_host(), *dir = edl_message_directory(), *file = edl_message_file();
    edl_set_context_host(host);
    edl_set_context_directory(dir);
    edl_set_context_file(file);
    edl_free_string(host), edl_free_string(dir), edl_free_string(file);
}

// Copies the current context into three texts of 1025 bytes.
void save_cur_context(char *host, char *directory, char *file) {
    takeContext(host, edl_get_context_host());
    takeContext(directory, edl_get_context_directory());
    takeContext(file, edl_get_context_file());
}

// Sets the context to the three texts.
void restore_cur_context(const char *host, const char *directory, const char *file) {
    edl_set_context_host(host);
    edl_set_context_directory(directory);
    edl_set_context_file(file);
}

// Empties every text of the record; kind, pending flag and slot become 0.
void reset_soft_message(SoftMessage *r) {
    r->messageClass[0] = r->messageName[0] = r->messageId[0] = r->host[0] = '\0';
    for (auto &d : r->data) d[0] = '\0';
    r->directory[0] = r->file[0] = r->contextDirectory[0] = r->relativePath[0] = '\0';
    r->resultName[0] = r->resultPath[0] = r->fullPath[0] = r->release[0] = r->component[0] = '\0';
    r->comments[0] = '\0';
    r->kind = r->pending = r->mappingSlot = 0;
}

// Forgets the request of a dialog that is destroyed.
static void forgetDialog(Widget dialog, XtPointer, XtPointer) {
    for (size_t i = 0; i < ctx.pending.size(); i++)
        if (ctx.pending[i].dialog == dialog) {
            ctx.pending.erase(ctx.pending.begin() + (long)i);
            return;
        }
}

// Keeps a copy of the request as the one pending in dialog (replacing the
// dialog's earlier one).
void set_soft_message(const SoftMessage *r, Widget dialog) {
    SoftMessage *held = dialogSoftMessage(dialog);
    if (!held) {
        ctx.pending.push_back({dialog, std::make_unique<SoftMessage>()});
        held = ctx.pending.back().request.get();
        XtAddCallback(dialog, XmNdestroyCallback, forgetDialog, nullptr);
    }
    memcpy(held, r, sizeof *held);
    // The client's create dialog reads the request through its working
    // storage: pending flag, directory, path and mapping slot.
    DialogRec *d = dialogRecord(dialog);
    if (!d) return;
    d->workFlag = r->pending;
    snprintf(d->workText[0], sizeof d->workText[0], "%s", r->contextDirectory);
    snprintf(d->workText[1], sizeof d->workText[1], "%s", r->relativePath);
    d->workCount = r->mappingSlot;
}

// The request pending in a dialog opened for it, or none.
SoftMessage *dialogSoftMessage(Widget dialog) {
    for (PendingDialog &p : ctx.pending)
        if (p.dialog == dialog) return p.request.get();
    return nullptr;
}

// Sends the FAILURE reply of the request under the message's context: the
// echoed fields ("-" for an empty one, the keyword in its place), each with
// a blank, then the error text; the request is no longer pending.
void issue_failure(SoftMessage *r, const char *errorText) {
    const RequestKindRow &row = softtavo[r->kind >= 0 && r->kind < KIND_COUNT ? r->kind : 0];
    set_context_to_message();
    std::string reply;
    for (int i = 1; i <= row.echoed && i <= 7; i++) {
        std::string value = r->data[i - 1][0] ? r->data[i - 1] : "-";
        if (i == row.keywordField) {
            char keyword[KEYWORD_ROOM];
            get_keyword(r, i, keyword);
            value = keyword;
        }
        reply += value + " ";
    }
    reply += errorText ? errorText : "";
    edl_send_message(edl_Failure, "CM", r->messageName, r->messageId, reply.c_str(), nullptr);
    r->pending = 0;
}

// One STATUS notice with the word: under the host of the message being
// handled (this tool's own host outside a handler) and "*", "*"; the
// context is restored afterwards.
static void sendStatus(const char *word) {
    char host[SM_PATH], dir[SM_PATH], file[SM_PATH];
    save_cur_context(host, dir, file);
    char *messageHost = edl_message_host();
    if (messageHost) edl_set_context_host(messageHost);
    edl_set_context_directory("*");
    edl_set_context_file("*");
    edl_send_message(edl_Notify, "CM", "STATUS", nullptr, "*", word, nullptr);
    edl_free_string(messageHost);
    restore_cur_context(host, dir, file);
}

// The busy notice, before a command line runs.
void send_busy_status() { sendStatus("BUSY"); }

// The ready notice, after a command line has ended.
void send_ready_status() { sendStatus("READY"); }

// Announces that a workstation file was written: FILE-MODIFIED under the
// given directory and file, the context restored afterwards.
void send_file_modify_msg(const char *directory, const char *file) {
    char host[SM_PATH], dir[SM_PATH], name[SM_PATH];
    save_cur_context(host, dir, name);
    edl_set_context_directory(directory);
    edl_set_context_file(file);
    edl_send_message(edl_Notify, "CM", "FILE-MODIFIED", nullptr, nullptr);
    restore_cur_context(host, dir, name);
}

// Maps and raises the X window of every open window of the client.
void normalizeCB(Widget, XtPointer, XtPointer) {
    for (int w = 0; w < WIN_COUNT; w++) {
        Widget shell = xlumen.window[w];
        if (shell && XtIsRealized(shell)) XMapRaised(XtDisplay(shell), XtWindow(shell));
    }
}
