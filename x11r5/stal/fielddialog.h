// fielddialog.h - the record of a field dialog as far as the Import and
// Choices buttons of its fields read it.
//
// The field dialogs keep the whole record in dialog.h; where that header
// is present it is the one used, so that both sides agree on the layout.
// Otherwise this first form holds the fields that the buttons read, under
// the same names.
#pragma once

#if __has_include("dialog.h")
#include "dialog.h"
#else
#include <X11/Intrinsic.h>

constexpr int DIALOG_FIELDS = 39;

struct DialogRec {
    Widget dialog;                               // the dialog widget
    Widget texts[DIALOG_FIELDS];                 // the text of each field
    Widget buttons[DIALOG_FIELDS];               // its Import or Choices button, or none
    unsigned char singleValue[DIALOG_FIELDS];    // non-zero: the field takes one word
    char *choicesCommand[DIALOG_FIELDS];         // configurable-field rows: their Choices command
    char *choicesTitle[DIALOG_FIELDS];           // and its title
    int fieldCount;
};
#endif
