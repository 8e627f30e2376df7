#!/bin/sh
# check_programs.sh - a tripwire over the sources of every program, for
# code not yet written as much as for the code of today:
#   1. every main of a program calls stdStart() as its first statement and
#      stdEnd() on its way out (standard descriptors held from the start,
#      output judged at the end);
#   2. no command line is built from text cut into words at blanks
#      (strtok, strtok_r or ILSstrtok with a blank or a tab among the
#      separators, wordexp): a list of names is a vector of whole words;
#   3. the client's windows and softtavo (x11r5/stal, x11r5/intg) cut no
#      text at a blank (strcspn, strpbrk, find or find_first_of with ' '
#      or a text that holds a blank): a field of names is read with
#      field_words, a preference is stored whole.
# Usage: check_programs.sh <source dir>.  Prints each finding and exits 1
# when there is one.
#
# The allowed exceptions, each with its reason:
#   Mains that are no program of the system: the build's generators run by
#   the build itself (msggen, dbgen, catgen, mktemplate) and the tool bus
#   probe of the tests (never installed).
#   Mains without stdEnd: tavoarchive and tavorestore, whose routines never
#   return ([[noreturn]]): every end of theirs is an exit, judged by the
#   handler that stdStart registers.
#   Blanks looked for in the client, each by file and the text of its line:
#   the first word of a preference that is one word by its kind (family,
#   login, host, numbers, masks; prefs.cpp storeText); the value of a
#   choice list line, a permitted value (a key, never with a blank) before
#   its description (imports.cpp chosenValue); and two tests for a blank
#   that cut nothing (util.cpp field_word, replies.cpp oneWord).
src=${1:?usage: check_programs.sh <source dir>}
cd "$src" || exit 2
status=0

not_programs='src/lib/etc/msggen.cpp
src/lib/server/db/common/dbgen.cpp
x11r5/stal/catgen.cpp
src/tools/fieldtool/mktemplate.cpp
x11r5/intg/toolbus/probe.cpp'
no_end='src/archive/main.cpp
src/restore/main.cpp'
blank_allowed=$(cat <<'ALLOWED'
x11r5/stal/prefs.cpp:        len = strcspn(start, " ");
x11r5/stal/imports.cpp:    size_t blank = value.find(' ');
x11r5/stal/util.cpp:    if (!*n || (!strpbrk(n, " \t\n") && *n != '\'' && *n != '"')) return n;
x11r5/intg/replies.cpp:static bool oneWord(const std::string &t) { return !t.empty() && t.find_first_of(" \t\n") == std::string::npos; }
ALLOWED
)

mains=$(grep -rlE '^int main ?\(' src x11r5 --include='*.cpp' | sort)
[ -n "$mains" ] || { echo "no main found below $src"; exit 2; }
for f in $mains; do
    printf '%s\n' "$not_programs" | grep -qxF "$f" && continue
    # The body of main: from its first line to the first closing brace in
    # the first column; the first statement is its first line that is no
    # comment and no blank.
    body=$(awk '/^int main ?\(/ {inside = 1; next} inside && /^}/ {exit} inside {print}' "$f")
    first=$(printf '%s\n' "$body" | sed -e 's/^[[:space:]]*//' | grep -v -e '^//' -e '^$' | head -n 1)
    if [ "$first" != "stdStart();" ]; then
        echo "$f: main does not begin with stdStart(); (it begins: $first)"
        status=1
    fi
    if ! printf '%s\n' "$no_end" | grep -qxF "$f" && ! printf '%s\n' "$body" | grep -q 'stdEnd('; then
        echo "$f: main does not end through stdEnd()"
        status=1
    fi
done

splits=$(grep -rnE '(strtok(_r)?|ILSstrtok) ?\([^;"]*, *"([^"\\]|\\.)*( |\\t)([^"\\]|\\.)*"|wordexp ?\(' \
    src x11r5 --include='*.cpp' --include='*.h')
found=$(printf '%s\n' "$splits" | while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    rest=${hit#*:}
    text=${rest#*:}
    printf '%s:%s: text cut at blanks: %s\n' "$file" "${rest%%:*}" "$text"
done)
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    status=1
fi

# A call of a search routine whose arguments hold ' ' or a quoted text with
# a blank in it.
cuts=$(grep -rnE '(strcspn|strpbrk|find|find_first_of) ?\(([^;()"'"'"']|"([^"\\]|\\.)*"|'"'"'([^'"'"'\\]|\\.)'"'"')*('"'"' '"'"'|"([^"\\]|\\.)* ([^"\\]|\\.)*")' \
    x11r5/stal x11r5/intg --include='*.cpp' --include='*.h')
found=$(printf '%s\n' "$cuts" | while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    rest=${hit#*:}
    text=${rest#*:}
    printf '%s\n' "$blank_allowed" | grep -qxF -- "$file:$text" && continue
    printf '%s:%s: text cut at a blank: %s\n' "$file" "${rest%%:*}" "$text"
done)
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    status=1
fi
exit $status
