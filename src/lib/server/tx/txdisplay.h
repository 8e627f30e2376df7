// txdisplay.h - the display callbacks of the administration views and
// tables, as the report transaction and the view transactions call them.
//
// A display callback gets one row (a record of its view or table), the
// format text of the chosen form (a catalog message or a configurable
// format) and the report stream; it formats the row into the report buffer
// and hands it to xferTextBuff with the call's report-file and network
// flags (netState.isFileReport, isNetReport), and returns 0 (the report
// goes on).  The table forms build their line with prepareDisplayString
// when a character of the locale may take more than one byte, so that the
// widths count display columns.  The headers and trailers of the table
// forms are the report transaction's.
#pragma once

#include <cstdio>
#include <initializer_list>

using DisplayCallback = int (*)(void *row, const char *format, FILE *stream);

// Access lists (AccessView, AccessDownView).
int accessViewSDisplay(void *row, const char *format, FILE *stream);
int accessViewRDisplay(void *row, const char *format, FILE *stream);
int accessViewTDisplay(void *row, const char *format, FILE *stream);
int accessDownViewSDisplay(void *row, const char *format, FILE *stream);
int accessDownViewRDisplay(void *row, const char *format, FILE *stream);
int accessDownViewTDisplay(void *row, const char *format, FILE *stream);

// Components (CompView) and the component processes (Cfgcomproc).  The long
// form and the depth-first form of the tree are in txcomp.h.
int compViewSDisplay(void *row, const char *format, FILE *stream);
int compViewRDisplay(void *row, const char *format, FILE *stream);
int compViewTDisplay(void *row, const char *format, FILE *stream);
int compProcessViewDisplay(void *row, const char *format, FILE *stream);
int cfgcomprocSDisplay(void *row, const char *format, FILE *stream);
int cfgcomprocRDisplay(void *row, const char *format, FILE *stream);
int cfgcomprocTDisplay(void *row, const char *format, FILE *stream);

// Host lists (HostView).
int hostViewSDisplay(void *row, const char *format, FILE *stream);
int hostViewRDisplay(void *row, const char *format, FILE *stream);
int hostViewTDisplay(void *row, const char *format, FILE *stream);

// Users (Users, through the users' configurable report formats).
int usersConfDisplay(void *row, const char *format, FILE *stream);
int usersLDisplay(void *row, const char *format, FILE *stream);

// Releases (ReleaseView): stanza, raw, table and the process view.
int releaseViewSDisplay(void *row, const char *format, FILE *stream);
int releaseViewRDisplay(void *row, const char *format, FILE *stream);
int releaseViewTDisplay(void *row, const char *format, FILE *stream);
int releaseProcessViewDisplay(void *row, const char *format, FILE *stream);

// Release processes (Cfgrelproc).
int cfgrelprocSDisplay(void *row, const char *format, FILE *stream);
int cfgrelprocRDisplay(void *row, const char *format, FILE *stream);
int cfgrelprocTDisplay(void *row, const char *format, FILE *stream);

// Configuration values (Config).
int configSDisplay(void *row, const char *format, FILE *stream);
int configRDisplay(void *row, const char *format, FILE *stream);
int configTDisplay(void *row, const char *format, FILE *stream);

// The helpers of the callbacks.

// One value of a fixed display line: a text, or an integer (number set).
struct Field {
    const char *text;
    long number;
    bool isNumber;
    Field(const char *t) : text(t ? t : ""), number(0), isNumber(false) {}
    Field(int n) : text(""), number(n), isNumber(true) {}
};

// Formats fields with a catalog format that takes them in order (no
// positional conversions) into the report buffer: a "%s" gets a text (an
// integer as its decimal text) with its width and precision counted in
// characters, never cutting one; a "%d" or "%ld" an integer (a text as the
// number it begins with).  Other conversions and what follows the fields
// print as they stand.  Returns the length written.
size_t formatFields(const char *format, const Field *fields, size_t count);
size_t formatFields(const char *format, std::initializer_list<Field> fields);

// Formats the text fields (at most 16) with format into the report buffer:
// plainly, or with prepareDisplayString when table is set and the locale is
// multibyte.  Then sends the buffer to stream.  Returns 0.
int displayFields(FILE *stream, const char *format, bool table, std::initializer_list<const char *> fields);
// Sends the literal text (no conversion is applied) to stream.  Returns 0.
int displayText(FILE *stream, const char *text);
// Sends what the report buffer holds to stream and empties it.
void displayFlush(FILE *stream);
// True when a character of the locale may take more than one byte.
bool multibyteLocale();

// Files (FileView through the files' configurable formats), check-outs
// (FilesOutView) and changes (ChangeView, BchangeView).
int fileViewConfDisplay(void *row, const char *format, FILE *stream);
int fileViewTDisplay(void *row, const char *format, FILE *stream);
int fileViewLDisplay(void *row, const char *format, FILE *stream);
int filesOutViewSDisplay(void *row, const char *format, FILE *stream);
int filesOutViewRDisplay(void *row, const char *format, FILE *stream);
int filesOutViewTDisplay(void *row, const char *format, FILE *stream);
int changeViewSDisplay(void *row, const char *format, FILE *stream);
int changeViewRDisplay(void *row, const char *format, FILE *stream);
int changeViewTDisplay(void *row, const char *format, FILE *stream);
int bChangeViewDisplay(void *row, const char *format, FILE *stream);
