// serve.h - the life of a slot process and of its workers.
#pragma once

// The life of slot process slot (0-based): registers with the family's
// semaphores (regular mode), then keeps one worker that waits for or serves
// a client and two spares, forked and logged in, the oldest of which takes
// over the moment the current one's session is over; in single-process mode
// it serves the sessions itself.  Never returns:
// the slot ends with 1 after a worker that ended with 99, with 99 on
// SIGTERM, with 102 to 106 from the semaphore checks and with 203 when no
// worker can be forked.
[[noreturn]] void serveClient(int slot);

// The write end of the daemon parent's pipe on which a slot says, with one
// byte, that its first worker waits for a client; -1 in the other
// processes and once said.  Set by the daemon parent before it forks a slot.
extern int slotReadyFd;

// The read end of the daemon parent's pipe to its slots while the start
// runs, -1 in the daemon parent, single-process mode and once the start is
// over: the parent writes one byte for each slot when the start has served;
// a slot that finds the pipe closed without its byte (the parent was killed
// or halted before) halts, so nothing of a failed start serves on.
extern int startWatchFd;
