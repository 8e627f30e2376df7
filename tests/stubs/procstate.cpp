// procstate.cpp - stand-ins for the pieces of tavod's process state that the
// request frame uses, for test programs that do not link tavod's process
// life: the maintenance mode and the request's buffers.
#include "msg.h"
#include "pksv.h"

int tavoReadOnlyMode;
char msgBuff[MSG_BUFF_SIZE];
char textBuff[TEXT_BUFF_SIZE];
