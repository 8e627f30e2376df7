// list.h - the one container of the system: a singly linked ring of untyped
// items with a built-in cursor.
//
// The tail link points to the head, so both insertion at the head and
// appending at the end are constant-time.  The list neither copies nor owns its
// items; the freeing operations take an optional function that frees each item.
// Headers and links come zero-filled from space(), so no operation here can
// fail: running out of memory ends the process inside space().
#pragma once

struct ListLink {
    ListLink *next;  // the following link; the tail's next is the head
    void *item;      // the caller's item
};

struct List {
    ListLink *tail;    // last link, NULL when the list is empty
    ListLink *cursor;  // link whose item listGet returns next; NULL at the end
    int count;         // number of items
};

using ListCompare = int (*)(const void *key, const void *item);
using ListFunction = int (*)(void *item);
using ListFreeFunction = void (*)(void *item);

List *listNew();
ListLink *linkNew();
void listInit(List *list);
void listInsert(List *list, void *item);
void listAppend(List *list, void *item);
void listRewind(List *list);
int listEnd(const List *list);
void *listGet(List *list);
int listSize(const List *list);
int listSearch(List *list, const void *key, ListCompare compare);
void listAppendUnique(List *list, void *item, ListCompare compare);
int listTraverse(List *list, ListFunction function);
void listFreeItems(List *list, ListFreeFunction freeFunction);
void listFree(List *list, ListFreeFunction freeFunction);
