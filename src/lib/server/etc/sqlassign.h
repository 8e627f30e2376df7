// sqlassign.h - the builders of one SQL assignment or condition that the
// transactions put together into the set lists and where clauses of the
// generic update (dbModify) and the generic reads (dbGet, dbGetList).
//
// Each builder writes into one buffer of this file and returns it; the next
// call of any of the three overwrites it, so a caller copies the text at
// once (normally with tavo_token).  Column names are the transactions' own
// constants; values are the only outside text, and they never leave a
// quoted literal.
#pragma once

// column='value', the value made safe for a quoted literal (fixUpString:
// quotes doubled, '|' to '!', tab and newline to a blank).  A NULL value is
// the empty literal.
const char *eqString(const char *column, const char *value);

// column=number.
const char *eqLong(const char *column, long number);

// column=NULL for the word null in any case; any other value is written as
// eqString writes it, so that no outside text becomes SQL.
const char *eqName(const char *column, const char *value);
