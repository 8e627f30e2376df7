// answers.cpp - the operator's side of the dialogue of the archive and
// restore programs (see answers.h).
#include "answers.h"

#include "msg.h"

void sayOnV(FILE *out, int n, va_list ap) {
    static char text[MSG_BUFF_SIZE];
    text[0] = '\0';
    msgLoadV(text, sizeof text, n, ap);
    fputs(text, out);
    fflush(out);
}

// 1 for the characters that separate the operator's words.
static int blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void readOperatorWord(FILE *in, std::string *word) {
    word->clear();
    int c;
    do {
        c = getc(in);
    } while (c != EOF && blank(c));
    while (c != EOF && !blank(c)) {
        *word += static_cast<char>(c);
        c = getc(in);
    }
    if (c != EOF) ungetc(c, in);
}

void sayOn(FILE *out, int n, ...) {
    va_list ap;
    va_start(ap, n);
    sayOnV(out, n, ap);
    va_end(ap);
}

int askGoOnOrQuit(FILE *in, FILE *out, int prompt) {
    sayOn(out, prompt);
    std::string word;
    readOperatorWord(in, &word);
    if (word.empty()) return sayOn(out, 1307), GO_ENDED;
    if (word == "1") return GO_ON;
    if (word == "2") return GO_QUIT;
    sayOn(out, 1307);
    return GO_INVALID;
}
