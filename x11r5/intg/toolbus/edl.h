// edl.h - the tool-bus library: the EDL operations through which softtavo
// and the other tools reach the bus (toolbusd), and the event-loop hooks by
// which the library attaches its connection to a tool's own event loop.
//
// Strings that an operation returns are new (malloc) and freed with
// edl_free_string.  A tool has one connection, made by edl_init; without it
// every send is lost and edl_start returns at once (edl_error says why).
// Single-threaded: handlers run from the loop of edl_start or edl_poll.
#pragma once

#include <string>

extern const int edl_Request, edl_Notify, edl_Failure;  // message types

struct EdlPattern;  // a message pattern (owned by the library once used)
struct EdlEvent;    // a pattern bound to its handler
typedef void (*EdlHandler)();

// Event-loop hooks; none set: the library polls its connection itself.
typedef void (*SbInputProc)(void *clientData, int *source, unsigned long *id);
extern unsigned long (*SbAddInput_hookfn)(int fd, SbInputProc proc, void *clientData);
extern unsigned long (*SbAddException_hookfn)(int fd, SbInputProc proc, void *clientData);
extern unsigned long (*SbRemoveInput_hookfn)(unsigned long id);
extern unsigned long (*SbRemoveException_hookfn)(unsigned long id);
extern char *(*SbMainLoopUntil_hookfn)(char *flag);
extern void *(*SbBreakMainLoop_hookfn)(void *value);

// Connects to the bus and takes the library's options (-host Name, -class
// Name, -nowindows) out of the argument vector.
void edl_init(int *argc, char **argv);
void edl_tool_class(const char *name);
char *edl_get_context_host();
char *edl_get_context_directory();
char *edl_get_context_file();
void edl_set_context_host(const char *text);
void edl_set_context_directory(const char *text);
void edl_set_context_file(const char *text);
// A pattern; a null value matches anything, as "-" does.
EdlPattern *edl_make_message_pattern(int type, const char *toolClass, const char *name, const char *host,
                                     const char *directory, const char *file, const char *, const char *,
                                     const char *, const char *);
EdlEvent *edl_make_event(int eventType, EdlPattern *pattern, EdlHandler handler);
void edl_add_event(EdlEvent *event, void *);
// Runs the event loop until the bus connection ends.
void edl_start(int, int, int, int);
void edl_finish();
// The message being delivered; none for an absent part or outside a handler.
char *edl_message_class();
char *edl_message_command();
char *edl_message_id();
char *edl_message_host();
char *edl_message_directory();
char *edl_message_file();
char *edl_message_data(int n);  // 1 to 7; 0 the values joined by blanks
char *edl_message_data_from(int n);  // the values from n (1 on) joined by blanks
// Directory and file joined, or none when they cannot be joined.
char *edl_make_filename(const char *, const char *directory, const char *file, const char *);
// Sends one message under the current context; the data values end with a
// null pointer.  A request sent without an id gets one of the library's.
void edl_send_message(int type, const char *toolClass, const char *name, const char *id, ...);
void edl_free_string(char *text);

// ---- this library's own additions ----
// The peer number of this tool (0 without a connection).
long edl_own_peer();
// The peer number of the sender of the message being delivered (0 outside).
long edl_message_sender();
// Sends one message to one peer only, whatever its patterns.
void edl_send_message_to(long peer, int type, const char *toolClass, const char *name, const char *id, ...);
// The id of the last request sent (the library's own when it made one).
std::string edl_last_request_id();
// Waits up to ms milliseconds for messages and runs their handlers; false
// when the connection has ended.
bool edl_poll(int ms);
// Without a connection the errno value of why there is none; while
// connected 0 when the last message went out whole, else why not (EMSGSIZE:
// it would pass the bus's bound and was not sent, or was sent cut, or the
// broker refused to deliver one).  *where names the bus socket.
int edl_error(std::string *where);
// The text that ends a data value of a notice or failure cut to fit the bus;
// without one (the default) such a message is not sent at all.  A request
// too large is never sent.
void edl_set_cut_note(const char *note);
