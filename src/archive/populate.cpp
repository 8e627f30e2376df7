// populate.cpp - the database populate file TAVOarchive.dbData: which rows
// of the family belong to the archive, in which order they are written, and
// the lists of archived objects that the later steps use.
#include "archive.h"

int generateDbPopulateFile() { return 0; }
