// loadcheck.h - the statements of an archive's data files (the populate
// file, the notes and versions files) as the restore takes them.  Both
// programs use these routines: tavorestore as it loads, tavoarchive on the
// files it has just written, before it removes anything.  Nothing here
// prints; a refusal comes back as a catalog text.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct DbTable;

// What is done with each accepted statement and at each commit point: 0 to
// go on, or 1 with the reason in *why.
using StatementSink = std::function<int(const std::string &statement, std::string *why)>;
using CommitSink = std::function<int(std::string *why)>;

// Splits the data file fp into statements (a ';' outside a string literal
// ends one, an empty line between statements is a commit point), accepting
// only INSERT statements into the tables in allowed (upper case names), and
// hands each to run and each commit point to commit.  Returns 0, or 1 with
// the reason in *why (a catalog text) and the number of the failing line in
// *line.
int scanStatements(FILE *fp, const std::vector<std::string> &allowed, const StatementSink &run,
                   const CommitSink &commit, std::string *why, long *line);
// The length bound of one statement of an archive file: longer than any
// row the archive writes can be.  A longer one refuses the load (1733).
long statementMax();
// The upper-case names of the tables.
std::vector<std::string> tableNames(std::initializer_list<const DbTable *> tables);
// The tables that a populate file may fill (upper case).
const std::vector<std::string> &populateTables();
// 1 when text is exactly one INSERT statement of literal values into one of
// the allowed tables (text without its final ';').
int acceptedInsert(const std::string &text, const std::vector<std::string> &allowed);
// acceptedInsert that also hands back the statement's column names (upper
// case) and its values (texts without their quotes, NULL as "NULL").
int insertedRow(const std::string &text, const std::vector<std::string> &allowed, std::vector<std::string> *columns,
                std::vector<std::string> *values);
