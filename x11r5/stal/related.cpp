// related.cpp - related-list navigation: a Show item of one list window
// opens another list window filtered by the keys of the lines selected in
// the first, through a where clause "head in ('k1','k2') tail"; and
// `show_window`, which raises an open window and reruns its list with a
// clause or builds a closed one with it.
//
// Keys go into SQL string literals with their single quotes doubled; the
// clause reaches the report program as one argument (report_command).  A
// clause that would not fit the 4096-byte buffer is refused with message
// 1100 over the source window and nothing is opened.
#include <cstring>
#include <string>

#include "stal.h"

constexpr size_t CLAUSE_BYTES = 4096;

// Appends text to clause as an SQL string literal, each ' doubled.
void sqlLiteral(std::string &clause, const char *text) {
    clause += '\'';
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '\'') clause += '\'';
        clause += *p;
    }
    clause += '\'';
}

// Appends " in ('k1','k2') " to clause: key index keyIndex (0 for key
// field 1) of every selection record of the block, in list order.
void build_show_query(const SelectionBlock *block, std::string &clause, int keyIndex) {
    clause += " in (";
    for (const SelectionRecord *r = block->head; r; r = r->next) {
        sqlLiteral(clause, keyIndex >= 0 && keyIndex < 4 ? r->key[keyIndex] : "");
        if (r->next) clause += ',';
    }
    clause += ") ";
}

// Shows the window with the where clause: an open window is raised and its
// list rerun (the clause enters its query dialog's history); a closed one
// is built by its builder with the clause.
void show_window(int window, const char *where) {
    if (window < 0 || window >= WIN_COUNT) return;
    Widget shell = xlumen.window[window];
    if (shell && window < 20) {
        note_window_opening(window, where);
        if (XtIsRealized(shell)) XMapRaised(XtDisplay(shell), XtWindow(shell));
        issue_report(where, window, shell, True);
        return;
    }
    xlumen.windowBuilder[window](nullptr, const_cast<char *>(where), nullptr);
}

// Copies a built clause into the caller's 4096-byte buffer; 0, or message
// 1100 shown over the source window when it does not fit.
static int fitClause(char *buffer, const std::string &clause, int source) {
    if (clause.size() >= CLAUSE_BYTES) {
        stdError(msgGet(1100, (int)CLAUSE_BYTES - 1), xlumen.window[source] ? xlumen.window[source] : xlumen.appShell);
        return 1100;
    }
    memcpy(buffer, clause.c_str(), clause.size() + 1);
    return 0;
}

// Opens the target window with head, the key list of the source window's
// selection (key index keyIndex) and tail; without a selection the target's
// builder runs with no clause (a closed target runs its default query, an
// open one is only raised).
void show_query_window(int source, int target, char *buffer, const char *head, const char *tail, int keyIndex) {
    if (anySelection(source) == 0) {
        xlumen.windowBuilder[target](nullptr, nullptr, nullptr);
        return;
    }
    std::string clause = head;
    build_show_query(&xlumen.selection[source], clause, keyIndex);
    clause += tail;
    if (fitClause(buffer, clause, source) == 0) show_window(target, buffer);
}

// Opens the target window with two key lists, "head1 in (...) and head2 in
// (...) tail", of key indices keyIndex and keyIndex + 1; without a
// selection the target is shown with the caller's (empty) buffer.
void show_query_window2(int source, int target, char *buffer, const char *head1, const char *head2, const char *tail,
                        int keyIndex) {
    if (anySelection(source) > 0) {
        std::string clause = head1;
        build_show_query(&xlumen.selection[source], clause, keyIndex);
        clause += "and ";
        clause += head2;
        build_show_query(&xlumen.selection[source], clause, keyIndex + 1);
        clause += tail;
        if (fitClause(buffer, clause, source) != 0) return;
    }
    show_window(target, buffer);
}
