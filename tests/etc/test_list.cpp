// Lists: order of insert and append, the cursor, search, unique append,
// traversal and freeing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "list.h"

namespace {

// Joins the items, which must be C strings, from head to tail. listGet returns an item and moves
// the cursor on, so the loop ends by itself and leaves the cursor at the end.
std::string walk(List *l) {
    std::string out;
    listRewind(l);
    while (!listEnd(l)) out += static_cast<const char *>(listGet(l));
    return out;
}

int strCompare(const void *a, const void *b) {
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

TEST(List, EmptyListIsAtItsEnd) {
    List *l = listNew();
    EXPECT_EQ(listSize(l), 0);
    EXPECT_TRUE(listEnd(l));
    listRewind(l);
    EXPECT_TRUE(listEnd(l));
    EXPECT_EQ(listGet(l), nullptr);  // reading past the end does no harm
    listFree(l, nullptr);
}

TEST(List, InsertGoesToTheHeadAppendToTheEnd) {
    List *l = listNew();
    char a[] = "a", b[] = "b", c[] = "c";
    listInsert(l, a);
    listInsert(l, b);
    // Each insert becomes the new head: a, then b in front of it, gives "ba".
    EXPECT_EQ(walk(l), "ba");
    listAppend(l, c);
    EXPECT_EQ(walk(l), "bac");
    EXPECT_EQ(listSize(l), 3);
    listFree(l, nullptr);
}

TEST(List, SingleLinkPointsToItself) {
    List *l = listNew();
    char a[] = "a";
    listAppend(l, a);
    // The links form a ring in which tail->next is the head; with one link, head and tail are the
    // same.
    EXPECT_EQ(l->tail->next, l->tail);
    listRewind(l);
    EXPECT_EQ(listGet(l), a);
    EXPECT_TRUE(listEnd(l));
    listFree(l, nullptr);
}

TEST(List, AppendDuringAWalkShowsBehindTheCursor) {
    List *l = listNew();
    char a[] = "a", b[] = "b";
    listAppend(l, a);
    listRewind(l);
    EXPECT_EQ(listGet(l), a);
    EXPECT_TRUE(listEnd(l));  // the cursor left the ring at the tail
    listAppend(l, b);
    EXPECT_EQ(walk(l), "ab");
    listFree(l, nullptr);
}

TEST(List, SearchAndAppendUniqueKeepFirstAppearance) {
    List *l = listNew();
    const char *words[] = {"x", "y", "x", "z", "y"};
    for (const char *w : words) listAppendUnique(l, const_cast<char *>(w), strCompare);
    EXPECT_EQ(walk(l), "xyz");
    EXPECT_EQ(listSearch(l, "y", strCompare), 1);
    // The hit on "y" has already moved the cursor past it, so the next read gives "z". A failed
    // search runs to the end instead.
    EXPECT_EQ(static_cast<const char *>(listGet(l)), std::string("z"));  // cursor behind the hit
    EXPECT_EQ(listSearch(l, "w", strCompare), 0);
    EXPECT_TRUE(listEnd(l));
    listFree(l, nullptr);
}

int visits;
// Counts its calls, so the test can see where the traversal stopped.
int stopAtB(void *item) {
    visits++;
    return strcmp(static_cast<const char *>(item), "b") == 0;
}

TEST(List, TraverseStopsAtTheFirstNonZero) {
    EXPECT_EQ(listTraverse(nullptr, stopAtB), 0);
    List *l = listNew();
    char a[] = "a", b[] = "b", c[] = "c";
    listAppend(l, a);
    listAppend(l, b);
    listAppend(l, c);
    visits = 0;
    EXPECT_EQ(listTraverse(l, stopAtB), 1);
    // Only a and b are visited; the non-zero result for b keeps c from being reached.
    EXPECT_EQ(visits, 2);
    listFree(l, nullptr);
}

int freed;
void countFree(void *item) {
    freed++;
    free(item);
}

TEST(List, FreeItemsEmptiesForReuse) {
    List *l = listNew();
    // The items are strdup copies because countFree releases them with free().
    for (int i = 0; i < 5; i++) listAppend(l, strdup("q"));
    freed = 0;
    listFreeItems(l, countFree);
    EXPECT_EQ(freed, 5);
    EXPECT_EQ(listSize(l), 0);
    EXPECT_TRUE(listEnd(l));
    listAppend(l, strdup("r"));
    EXPECT_EQ(walk(l), "r");
    listFree(l, countFree);
    // The counter was not reset after the first five, so the single item "r" makes it six.
    EXPECT_EQ(freed, 6);
}

TEST(List, InitEmptiesAnEmbeddedHeader) {
    List l;
    // Fills the header with junk, so a field that listInit forgot would not happen to be zero.
    memset(&l, 0x5a, sizeof l);
    listInit(&l);
    EXPECT_EQ(listSize(&l), 0);
    char a[] = "a";
    listAppend(&l, a);
    EXPECT_EQ(walk(&l), "a");
    // The header lies on the stack and the item is an array, so only the links are released;
    // listFree is for lists from listNew.
    listFreeItems(&l, nullptr);
}

}  // namespace
