// fielddialog.h - the record of a field dialog as far as the Import and
// Choices buttons of its fields read it.
//
// This is the first form of the record: the field dialogs (dialog.cpp)
// keep the whole record, with these fields among them, and hand it to
// the buttons' callbacks as client data.
#pragma once

#include <X11/Intrinsic.h>

constexpr int DIALOG_FIELDS = 39;

struct DialogRec {
    Widget dialog;                         // the dialog widget
    Widget textWidget[DIALOG_FIELDS];      // the text of each field
    Widget importButton[DIALOG_FIELDS];    // its Import or Choices button, or none
    int singleValue[DIALOG_FIELDS];        // non-zero: the field takes one word
    char *choicesCommand[DIALOG_FIELDS];   // configurable-field rows: their Choices command
    const char *choicesTitle[DIALOG_FIELDS];  // and its title
    int fieldCount;
};
