// DYNAMIC_ARRAY growth (heap and in-record buffers), LIST relinking, and the lifetime pool.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "quarn.h"
#include "runtime/alloc_failure.h"
#include "runtime/memory.h"

namespace {

// Checks three containers: an array that grows by a fixed increment, a doubly linked list threaded
// through its caller's nodes, and a pool whose blocks are released all together. The array tests
// read the record's fields directly after each call to see capacity, count and buffer. Injected
// allocation failures show that a failed call leaves the container as it was and usable. The
// injection is global, so each test switches it off before going on to calls that must succeed.
TEST(DynamicArray, DefaultIncrementFollowsTheElementSize) {
  struct Case {
    uint32_t element_size, initial, increment;
    uint32_t want_increment, want_capacity;
  } cases[] = {
      {24, 0, 0, 341, 341},      // 8184 / 24
      {8, 10, 0, 20, 10},        // twice the initial count, below 8184 / 8
      {8, 8, 0, 1023, 8},        // an initial count of 8 or less keeps the size-based increment
      {1024, 0, 0, 16, 16},      // at least 16
      {4, 5000, 0, 2046, 5000},  // twice 5000 is not smaller than 2046
      {4, 3, 7, 7, 3},           // an explicit increment stays
  };
  for (const Case &c : cases) {
    DYNAMIC_ARRAY array;
    // These functions return false for success and true for failure.
    EXPECT_FALSE(init_dynamic_array(&array, c.element_size, c.initial, c.increment));
    EXPECT_EQ(array.alloc_increment, c.want_increment) << c.element_size << "/" << c.initial;
    EXPECT_EQ(array.max_element, c.want_capacity) << c.element_size << "/" << c.initial;
    EXPECT_EQ(array.elements, 0u);
    EXPECT_EQ(array.size_of_element, c.element_size);
    EXPECT_NE(array.buffer, nullptr);
    delete_dynamic(&array);
    // Deleting also clears the pointer and the capacity, so the record no longer refers to the
    // freed memory.
    EXPECT_EQ(array.buffer, nullptr);
    EXPECT_EQ(array.max_element, 0u);
  }
}

TEST(DynamicArray, GrowsByItsIncrementAndKeepsValues) {
  DYNAMIC_ARRAY array;
  init_dynamic_array(&array, sizeof(int), 2, 3);
  for (int i = 0; i < 9; ++i) ASSERT_FALSE(insert_dynamic(&array, &i));
  EXPECT_EQ(array.elements, 9u);
  EXPECT_EQ(array.max_element, 11u);  // 2, 5, 8, 11
  for (int i = 0; i < 9; ++i) EXPECT_EQ(reinterpret_cast<int *>(array.buffer)[i], i);
  int *popped = static_cast<int *>(pop_dynamic(&array));
  ASSERT_NE(popped, nullptr);
  // The popped pointer still refers to the array's own buffer, so it is read before a later call
  // can hand the slot out again.
  EXPECT_EQ(*popped, 8);
  EXPECT_EQ(array.elements, 8u);
  // Counts a new element and returns its slot for the caller to fill; nothing is written through
  // it here. The ninth element fits the capacity of 11, so no growth is needed.
  int *slot = static_cast<int *>(alloc_dynamic(&array));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(array.elements, 9u);
  delete_dynamic(&array);
  EXPECT_EQ(pop_dynamic(&array), nullptr);
}

TEST(DynamicArray, SetBeyondTheEndZeroesTheGap) {
  DYNAMIC_ARRAY array;
  init_dynamic_array(&array, sizeof(int), 4, 4);
  const int seven = 7;
  // Index 5 lies beyond the capacity of 4, so the array grows by one increment to 8 and the count
  // becomes 5 + 1 = 6.
  ASSERT_FALSE(set_dynamic(&array, &seven, 5));
  EXPECT_EQ(array.max_element, 8u);
  EXPECT_EQ(array.elements, 6u);
  const int *values = reinterpret_cast<int *>(array.buffer);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], 0) << i;
  EXPECT_EQ(values[5], 7);
  const int three = 3;
  ASSERT_FALSE(set_dynamic(&array, &three, 1));  // inside: no change of count
  EXPECT_EQ(array.elements, 6u);
  EXPECT_EQ(values[1], 3);
  // The array grows once the argument reaches the capacity: 7 is below 8 and changes nothing,
  // while 8 adds an increment and gives 12. The argument is not added to the 6 elements already
  // held.
  EXPECT_FALSE(reserve_dynamic(&array, 7));
  EXPECT_EQ(array.max_element, 8u);
  EXPECT_FALSE(reserve_dynamic(&array, 8));
  EXPECT_EQ(array.max_element, 12u);
  delete_dynamic(&array);
}

// A record followed by room for a few elements, as callers embed it.
struct ArrayWithRoom {
  DYNAMIC_ARRAY array;
  int room[4];
};

TEST(DynamicArray, InRecordBufferIsCopiedOnGrowthAndNeverFreed) {
  ArrayWithRoom holder;
  // The room holds exactly the initial 4 elements, so the fifth insert is the first that needs the
  // heap.
  init_dynamic_array_buffer(&holder.array, sizeof(int), holder.room, 4, 4);
  EXPECT_EQ(holder.array.buffer, reinterpret_cast<unsigned char *>(holder.room));
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(insert_dynamic(&holder.array, &i));
  EXPECT_EQ(holder.array.buffer, reinterpret_cast<unsigned char *>(holder.room));

  // A failed first growth leaves the in-record buffer in place.
  const int four = 4;
  // With true as the second argument the failure lasts, so both the insert and the reserve below
  // run into it.
  quarn::alloc_fail_after(0, true);
  EXPECT_TRUE(insert_dynamic(&holder.array, &four));
  EXPECT_EQ(reserve_dynamic(&holder.array, 10), 1);
  quarn::alloc_failure_reset();
  EXPECT_EQ(holder.array.buffer, reinterpret_cast<unsigned char *>(holder.room));
  EXPECT_EQ(holder.array.elements, 4u);

  // The same insert now succeeds: the four values move to a heap buffer with a capacity of 4 + 4 =
  // 8.
  ASSERT_FALSE(insert_dynamic(&holder.array, &four));
  EXPECT_NE(holder.array.buffer, reinterpret_cast<unsigned char *>(holder.room));
  EXPECT_EQ(holder.array.max_element, 8u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reinterpret_cast<int *>(holder.array.buffer)[i], i);
  delete_dynamic(&holder.array);  // frees the heap copy (ASan checks)

  // delete_dynamic on the in-record buffer only forgets the elements.
  init_dynamic_array_buffer(&holder.array, sizeof(int), holder.room, 4, 4);
  // Keeps the array within its room, so the buffer is still part of the holder when it is deleted.
  ASSERT_FALSE(insert_dynamic(&holder.array, &four));
  delete_dynamic(&holder.array);
  EXPECT_EQ(holder.array.elements, 0u);
  EXPECT_EQ(holder.array.buffer, reinterpret_cast<unsigned char *>(holder.room));
}

TEST(DynamicArray, FailedGrowthChangesNothing) {
  DYNAMIC_ARRAY array;
  init_dynamic_array(&array, sizeof(int), 2, 2);
  const int one = 1;
  insert_dynamic(&array, &one);
  insert_dynamic(&array, &one);
  // Kept to show that the failed calls neither moved nor replaced the buffer.
  unsigned char *buffer = array.buffer;
  quarn::alloc_fail_after(0, true);
  // Capacity 2 is used up, so each of the three calls has to grow the array and fails.
  EXPECT_TRUE(insert_dynamic(&array, &one));
  EXPECT_EQ(alloc_dynamic(&array), nullptr);
  EXPECT_TRUE(set_dynamic(&array, &one, 10));
  quarn::alloc_failure_reset();
  EXPECT_EQ(array.buffer, buffer);
  EXPECT_EQ(array.elements, 2u);
  EXPECT_EQ(array.max_element, 2u);
  delete_dynamic(&array);
}

TEST(DynamicArray, FailedInitialAllocationStillLeavesAUsableArray) {
  DYNAMIC_ARRAY array;
  // Set to hit the very first allocation, the one made by the initialisation.
  quarn::alloc_fail_after(0);
  init_dynamic_array(&array, sizeof(int), 4, 4);
  quarn::alloc_failure_reset();
  // Capacity drops to 0 along with the missing buffer, so the next insert sees a full array and
  // allocates instead of writing through null.
  EXPECT_EQ(array.max_element, 0u);
  EXPECT_EQ(array.buffer, nullptr);
  const int one = 1;
  ASSERT_FALSE(insert_dynamic(&array, &one));
  // Growth starts from 0 and adds the increment of 4.
  EXPECT_EQ(array.max_element, 4u);
  delete_dynamic(&array);
}

TEST(List, AddInsertsInFrontAndDeleteReturnsTheNewHead) {
  LIST a{}, b{}, c{};
  // The first argument is the node to insert in front of, null for an empty list, and the result
  // is the added node. It is the new head only when that first argument was the head.
  LIST *head = list_add(nullptr, &c);  // c
  EXPECT_EQ(c.prev, nullptr);
  EXPECT_EQ(c.next, nullptr);
  head = list_add(head, &b);  // b c
  head = list_add(head, &a);  // a b c
  EXPECT_EQ(head, &a);
  EXPECT_EQ(a.prev, nullptr);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.prev, &a);
  EXPECT_EQ(c.prev, &b);

  // Adding in front of a middle node links it between its neighbours.
  LIST x{};
  // The head variable is left alone here: x goes into the middle and a stays first.
  EXPECT_EQ(list_add(&b, &x), &x);  // a x b c
  EXPECT_EQ(a.next, &x);
  EXPECT_EQ(x.prev, &a);
  EXPECT_EQ(x.next, &b);
  EXPECT_EQ(b.prev, &x);

  // Returns the head it was given unless the deleted node is that head, in which case the next
  // node takes its place.
  EXPECT_EQ(list_delete(head, &x), &a);  // a b c
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.prev, &a);
  EXPECT_EQ(list_delete(head, &c), &a);  // a b
  EXPECT_EQ(b.next, nullptr);
  head = list_delete(head, &a);  // b
  EXPECT_EQ(head, &b);
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(list_delete(head, &b), nullptr);
}

class LifetimePool : public ::testing::Test {
 protected:
  // The pool is shared by the whole process, so blocks left by earlier tests would upset the exact
  // sizes checked here.
  void SetUp() override { lifetime_free_all(); }
  void TearDown() override {
    // Runs even when an assertion ends a test early, so an armed failure cannot reach the next
    // test.
    quarn::alloc_failure_reset();
    lifetime_free_all();
  }
};

TEST_F(LifetimePool, StandardBlocksAndExactBlocksForLargeRequests) {
  ASSERT_NE(lifetime_alloc(10, 0), nullptr);
  USED_MEM *first = quarn::lifetime_blocks();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size, 4088u);
  // A block of 4088 bytes loses 16 to its header, leaving 4072; the request for 10 is rounded up
  // to 16, which leaves 4056.
  EXPECT_EQ(first->left, 4056u);
  ASSERT_NE(lifetime_alloc(5000, 0), nullptr);
  ASSERT_NE(first->next, nullptr);
  // 5000 bytes plus the header of 16, with nothing to spare; the first block keeps its room for
  // smaller requests.
  EXPECT_EQ(first->next->size, 5016u);
  EXPECT_EQ(first->next->left, 0u);
  EXPECT_EQ(first->left, 4056u);
}

TEST_F(LifetimePool, LargeRoomElsewhereGivesAnExactBlock) {
  // Leave 1104 bytes in the first block.
  ASSERT_NE(lifetime_alloc(4072 - 1104, 0), nullptr);
  USED_MEM *first = quarn::lifetime_blocks();
  ASSERT_EQ(first->left, 1104u);
  ASSERT_NE(lifetime_alloc(1200, 0), nullptr);
  ASSERT_NE(first->next, nullptr);
  // 1200 does not fit into 1104, yet the new block is only 1200 + 16 bytes rather than the
  // standard 4088.
  EXPECT_EQ(first->next->size, 1216u);
  // Small requests are still served first fit from the first block.
  char *small = static_cast<char *>(lifetime_alloc(8, XO_ZERO_FILL));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(first->left, 1096u);
  // The last byte is checked to see that the zero fill covers the whole request.
  EXPECT_EQ(small[7], 0);
}

TEST_F(LifetimePool, CopiesAndFailure) {
  EXPECT_STREQ(lifetime_strdup("name", 0), "name");
  // The embedded zero shows that the length, not a terminator, decides how much is copied.
  EXPECT_EQ(memcmp(lifetime_memdup("a\0b", 3, 0), "a\0b", 3), 0);
  quarn::alloc_fail_after(0);
  EXPECT_EQ(lifetime_alloc(8000, 0), nullptr);  // needs a new block, which fails
  quarn::alloc_failure_reset();
  // The failed request leaves the pool usable: 8 bytes still come from the block that holds the
  // copies.
  EXPECT_NE(lifetime_alloc(8, 0), nullptr);
  lifetime_free_all();
  EXPECT_EQ(quarn::lifetime_blocks(), nullptr);
}

}  // namespace
