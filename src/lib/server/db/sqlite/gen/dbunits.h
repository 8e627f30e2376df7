// dbunits.h - the declarations of every record unit, one header per unit
// (named after its table or view in lower case).  A new unit adds its
// header here; db.h includes this file, so callers include only db.h.
#pragma once

#include "access.h"
#include "accessfast.h"
#include "accessrule.h"
#include "accessup.h"
#include "authority.h"
#include "cfgcomproc.h"
#include "cfgrelproc.h"
#include "comp.h"
#include "compmember.h"
#include "comptree.h"
#include "compview.h"
#include "config.h"
#include "host.h"
#include "interest.h"
#include "notification.h"
#include "sequence.h"
#include "user.h"
