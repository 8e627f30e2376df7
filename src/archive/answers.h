// answers.h - the operator's side of the dialogue that the archive and
// restore programs share: catalog messages printed on the program's output,
// and the words and answers that the operator types on its input.
//
// Both programs are interactive and single-threaded; these calls block on
// the input stream until a word or its end arrives.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// Prints catalog message n, formatted with the arguments of ap, on out and
// flushes out.
void sayOnV(FILE *out, int n, va_list ap);
// The same with the arguments given in the call.
void sayOn(FILE *out, int n, ...);

// Reads one word from in into *word: leading white space (empty lines too)
// is skipped, the word ends at white space, which is left unread.  The end
// of the input gives "".
void readOperatorWord(FILE *in, std::string *word);

// The answers of askGoOnOrQuit.
enum GoOnAnswer : int { GO_ON = 0, GO_QUIT = 1, GO_INVALID = 2, GO_ENDED = 3 };

// Prints message prompt (the question whether to go on) on out and reads the
// answer from in: "1" goes on, "2" quits; anything else prints message 1307
// and is GO_INVALID (the caller asks again), the end of the input prints
// 1307 and is GO_ENDED.
int askGoOnOrQuit(FILE *in, FILE *out, int prompt);
