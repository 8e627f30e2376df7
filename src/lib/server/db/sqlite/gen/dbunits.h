// dbunits.h - the declarations of every record unit, one header per unit
// (named after its table or view in lower case).  A new unit adds its
// header here; db.h includes this file, so callers include only db.h.
#pragma once

#include "host.h"
#include "user.h"
