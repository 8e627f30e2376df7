// dbkind.h - the database kind of a family's installation, as the archive
// and restore programs read it from install/mkdb below TAVO_HOME.
#pragma once

#include <cstddef>

// Reads the database kind from the installation file path into out ("sqlite",
// "oracle", "informix", "sybase", "morva"; left as it was when no line names
// one): lines starting with '#' are skipped, a later matching line replaces
// an earlier one.  Returns 0, or 1 when the file cannot be opened.
int readDatabaseKind(const char *path, char *out, size_t size);
