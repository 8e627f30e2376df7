// list.cpp - singly linked ring lists with a cursor (see list.h).
#include "list.h"

#include <cstdlib>

#include "etc.h"

// Returns a new, empty list header; the caller frees it with listFree.
List *listNew() { return static_cast<List *>(space(sizeof(List))); }

// Returns a new zero-filled link; listInsert and listAppend use it.
ListLink *linkNew() { return static_cast<ListLink *>(space(sizeof(ListLink))); }

// Makes a header that did not come from listNew empty.
void listInit(List *list) {
    list->tail = nullptr;
    list->cursor = nullptr;
    list->count = 0;
}

// Adds item at the head of the list.  The cursor is not moved.
void listInsert(List *list, void *item) {
    ListLink *link = linkNew();
    link->item = item;
    if (list->tail == nullptr) {
        link->next = link;
        list->tail = link;
    } else {
        link->next = list->tail->next;
        list->tail->next = link;
    }
    list->count++;
}

// Adds item behind the tail.  Inserting at the head and then moving the tail
// on by one link places the new link behind the old tail.
void listAppend(List *list, void *item) {
    listInsert(list, item);
    list->tail = list->tail->next;
}

// Puts the cursor on the head (NULL for an empty list).
void listRewind(List *list) { list->cursor = list->tail ? list->tail->next : nullptr; }

// Returns non-zero when the cursor is at the end.
int listEnd(const List *list) { return list->cursor == nullptr; }

// Returns the item at the cursor and advances the cursor, to NULL after the
// tail.  At the end it returns NULL and leaves the list as it is.
void *listGet(List *list) {
    ListLink *link = list->cursor;
    if (link == nullptr) return nullptr;
    list->cursor = (link == list->tail) ? nullptr : link->next;
    return link->item;
}

// Returns the number of items.
int listSize(const List *list) { return list->count; }

// Rewinds and calls compare(key, item) from the head on; returns 1 at the
// first item that compares equal (the cursor stands behind it), else 0.
int listSearch(List *list, const void *key, ListCompare compare) {
    listRewind(list);
    while (!listEnd(list)) {
        if (compare(key, listGet(list)) == 0) return 1;
    }
    return 0;
}

// Appends item unless an equal item is already in the list.
void listAppendUnique(List *list, void *item, ListCompare compare) {
    if (!listSearch(list, item, compare)) listAppend(list, item);
}

// Calls function(item) for every item from the head; returns 1 as soon as one
// call returns non-zero, 0 when every item was visited or the list is NULL.
int listTraverse(List *list, ListFunction function) {
    if (list == nullptr) return 0;
    listRewind(list);
    while (!listEnd(list)) {
        if (function(listGet(list)) != 0) return 1;
    }
    return 0;
}

// Frees every link, calling freeFunction(item) first when it is given, and
// leaves the list empty for reuse.
void listFreeItems(List *list, ListFreeFunction freeFunction) {
    ListLink *link = list->tail;
    for (int i = 0; i < list->count && link != nullptr; i++) {
        ListLink *next = link->next;
        if (freeFunction) freeFunction(link->item);
        free(link);
        link = next;
    }
    listInit(list);
}

// Empties the list and frees its header.
void listFree(List *list, ListFreeFunction freeFunction) {
    if (list == nullptr) return;
    listFreeItems(list, freeFunction);
    free(list);
}
