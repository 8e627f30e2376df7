// sqlassign.cpp - the SQL assignment builders of the transactions (see
// sqlassign.h).
//
// Runs in the worker; no I/O, nothing blocks.  The result buffer grows with
// the text, so a long value (a remark of 32,000 characters) is written whole
// instead of being cut in the middle of its literal.
#include "sqlassign.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "db.h"

static struct {
    std::string text;  // the last assignment built, overwritten by the next
} assign;

// Builds column='value' with the value cleaned for a quoted literal.
const char *eqString(const char *column, const char *value) {
    char *clean = fixUpString(value ? value : "");
    assign.text = column;
    assign.text += "='";
    assign.text += clean;
    assign.text += "'";
    free(clean);
    return assign.text.c_str();
}

// Builds column=number.
const char *eqLong(const char *column, long number) {
    assign.text = column;
    assign.text += "=";
    assign.text += std::to_string(number);
    return assign.text.c_str();
}

// Builds column=NULL for the word null, else the quoted form of eqString.
const char *eqName(const char *column, const char *value) {
    if (value == nullptr || strcasecmp(value, "null") != 0) return eqString(column, value);
    assign.text = column;
    assign.text += "=NULL";
    return assign.text.c_str();
}
