// txitemsteps.h - what the steps of the defect and feature state machine
// share between defectstate.cpp and defectreturn.cpp: the kinds as the
// machine sees them, the call of one step, and the helpers that every step
// uses (the state test of the state table, the action name, the note and
// history lines).
#pragma once

#include "itemstate.h"
#include "txdefect.h"

constexpr int ANSWER_SIZE = 32;  // the answer buffer of a dispatcher

// What differs between the machines of defects and features.
struct StateKind {
    bool defect;
    const char *word;  // the kind word
    int (*getLock)(const char *, DefectConfigRecord *, char *);
    int dsrItem, verifyItem;  // the procConfig items of the kind's switches
};
extern const StateKind STATE_DEFECT, STATE_FEATURE;

// One step as the dispatcher calls it: the locked record and the request.
struct StepCall {
    const StateKind &k;
    const ItemStep &step;
    DefectConfigRecord *item;
    const char *name;         // the record's name as requested
    const char *duplicateOf;  // return only
    const char *answer;       // defect accept and return only
    const char *remarks;
    char *answerBuf;          // ANSWER_SIZE bytes: the resolved answer
    int firstId;              // accept: the first reserved track id
    char *msgBuff;
};

// 0 when the record's state is one the step starts from (under the
// component's DSR switch), else the step's state message and its number.
int stepStateRefused(const StepCall &c);
// The step's action name for the kind.
const char *stepAction(const StepCall &c);
// The note of word when there are remarks, and the history line of word.
void stepRecord(const StepCall &c, const char *word);

// The return and reopen steps (defectreturn.cpp): 0 or a message number.
int returnStep(const StepCall &c);
int reopenStep(const StepCall &c);
// Ends the duplicate link of a returned record that a step other than
// reopen moves on (accept, cancel, design), after the step's own update:
// DUPLICATE emptied and the verification record of its originator on the
// primary reworked as a reopen does.  Nothing for a record that names no
// primary; a primary that is gone leaves nothing to rework.
void leaveDuplicate(const StepCall &c, const char *date);
