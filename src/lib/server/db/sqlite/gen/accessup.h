// accessup.h - the record unit of ACCESSUPVIEW: entries by names, with their
// inheritance down the tree.
#pragma once

int dbgAccessupExists(const char *compName, const char *userLogin, const char *authorityName);
