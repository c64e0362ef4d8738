// MEM_ROOT arenas: block sizes, the free and used lists, reuse and release.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "quarn.h"
#include "runtime/alloc_failure.h"
#include "runtime/memory.h"

namespace {

// Collects the block pointers in list order without copying the blocks, so the result is a
// snapshot: a later allocation may move a block to the other list. A null list gives an empty
// vector.
std::vector<USED_MEM *> blocks_of(USED_MEM *list) {
  std::vector<USED_MEM *> blocks;
  for (; list != nullptr; list = list->next) blocks.push_back(list);
  return blocks;
}

bool inside(const USED_MEM *block, const void *pointer) {
  const char *start = reinterpret_cast<const char *>(block);
  // The size of a block includes its header, so the usable bytes run from just after the header up
  // to, but not including, start + size.
  return pointer >= start + XO_BLOCK_HEADER_SIZE && pointer < start + block->size;
}

TEST(Arena, InitSetsTheFieldsAndOptionalPreallocatedBlock) {
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  EXPECT_EQ(root.free, nullptr);
  EXPECT_EQ(root.used, nullptr);
  EXPECT_EQ(root.pre_alloc, nullptr);
  EXPECT_EQ(root.min_malloc, 32u);
  // 32 bytes are taken off the requested size: 1024 - 32 = 992.
  EXPECT_EQ(root.block_size, 992u);
  // The count starts at 4, not 0, because block_num / 4 is the growth factor and has to be 1 for
  // the first blocks.
  EXPECT_EQ(root.block_num, 4u);
  EXPECT_EQ(root.first_block_usage, 0u);
  EXPECT_EQ(root.error_handler, nullptr);

  // The arena owns no block yet, so setting it up again loses nothing.
  init_root(&root, 1024, 500);
  ASSERT_NE(root.free, nullptr);
  EXPECT_EQ(root.pre_alloc, root.free);
  EXPECT_EQ(root.free->left, 500u);
  // The 16-byte header comes on top of the requested room: 500 + 16 = 516.
  EXPECT_EQ(root.free->size, 516u);
  EXPECT_EQ(root.free->next, nullptr);
  free_root(&root, 0);
  EXPECT_EQ(root.free, nullptr);
  EXPECT_EQ(root.pre_alloc, nullptr);

  // Makes the very next heap allocation fail, which is the one for the preallocated block.
  quarn::alloc_fail_after(0);
  init_root(&root, 1024, 500);  // a failed preallocation leaves an empty arena
  quarn::alloc_failure_reset();
  EXPECT_EQ(root.free, nullptr);
  EXPECT_EQ(root.pre_alloc, nullptr);
  // The failure is not remembered: once allocations work again, the first request gets a block of
  // its own.
  EXPECT_NE(alloc_root(&root, 10), nullptr);
  free_root(&root, 0);
}

TEST(Arena, RequestsAreRoundedToEightAndCarvedInOrder) {
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  char *first = static_cast<char *>(alloc_root(&root, 1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(root.free, nullptr);
  EXPECT_EQ(root.free->size, 992u);
  // One byte takes 8, and the header 16, so 968 of the 992 bytes are left.
  EXPECT_EQ(root.free->left, 992u - 16 - 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
  char *second = static_cast<char *>(alloc_root(&root, 13));
  // The 13-byte request starts right after the first one's 8 bytes and itself takes 16, which
  // leaves 952.
  EXPECT_EQ(second, first + 8);
  EXPECT_EQ(root.free->left, 992u - 16 - 8 - 16);
  free_root(&root, 0);
}

TEST(Arena, LargeRequestGetsItsOwnBlockWhichGoesStraightToUsed) {
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  void *small = alloc_root(&root, 100);
  // 2000 bytes plus the header exceed the standard 992, so the block is made to measure at 2016.
  // Nothing is left in it, which is under min_malloc (32), so it goes to the used list.
  void *large = alloc_root(&root, 2000);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  // The first block (992 bytes, 976 usable) keeps its room; the 2016-byte block is full.
  ASSERT_EQ(blocks_of(root.free).size(), 1u);
  EXPECT_EQ(root.free->size, 992u);
  EXPECT_EQ(root.free->left, 872u);  // 976 - 104
  ASSERT_EQ(blocks_of(root.used).size(), 1u);
  EXPECT_EQ(root.used->size, 2016u);
  EXPECT_EQ(root.used->left, 0u);
  EXPECT_TRUE(inside(root.used, large));
  // The count went from 4 to 6, one for each block taken, whatever its size.
  EXPECT_EQ(root.block_num, 6u);
  free_root(&root, 0);
}

TEST(Arena, BlocksGrowEveryFourBlocks) {
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  // Requests that leave less than 32 bytes move each block to used at once.
  std::vector<uint32_t> sizes;
  for (int i = 0; i < 10; ++i) {
    // Works out the exact room of the next block, so that the request fills it. With block_num
    // from 4 to 7 the factor is 1 and the room 976; from 8 to 11 it is 2 and the room 1984 - 16 =
    // 1968.
    const size_t room = root.block_size * (root.block_num / 4) - 16;
    ASSERT_NE(alloc_root(&root, room), nullptr);
    // The block filled last is at the head of the used list.
    sizes.push_back(root.used->size);
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{992, 992, 992, 992, 1984, 1984, 1984, 1984, 2976, 2976}));
  EXPECT_EQ(root.free, nullptr);
  free_root(&root, 0);
  // Releasing the blocks also sets the growth back to its start.
  EXPECT_EQ(root.block_num, 4u);
}

TEST(Arena, NearlyFullFirstBlockIsDroppedAfterTenMisses) {
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  // 900 rounds up to 904, and 976 - 904 = 72.
  ASSERT_NE(alloc_root(&root, 900), nullptr);  // first block: 72 bytes left
  USED_MEM *first = root.free;
  for (int miss = 1; miss <= 10; ++miss) {
    // The ten requests take 800 of the 976 bytes in a second block, so that one can serve the
    // eleventh as well.
    ASSERT_NE(alloc_root(&root, 80), nullptr);  // does not fit the first block
    EXPECT_EQ(root.free, first) << miss;
    EXPECT_EQ(root.first_block_usage, static_cast<unsigned>(miss));
  }
  ASSERT_NE(alloc_root(&root, 80), nullptr);  // the eleventh miss drops it
  EXPECT_NE(root.free, first);
  // Dropping the block only moves it to the used list. Its memory stays allocated and pointers
  // into it remain valid until free_root.
  EXPECT_EQ(root.used, first);
  EXPECT_EQ(root.first_block_usage, 0u);
  free_root(&root, 0);
}

TEST(Arena, MarkBlocksFreeRecyclesEveryBlockWithoutTheHeap) {
  MEM_ROOT root;
  init_root(&root, 512, 0);
  auto fill = [&] {
    // With 480-byte blocks (464 usable) the list mixes requests that share a block with two that
    // need a larger one: 2000, and 470, which rounds up to 472.
    for (size_t length : {100, 400, 2000, 30, 470}) ASSERT_NE(alloc_root(&root, length), nullptr);
  };
  fill();
  const size_t block_count = blocks_of(root.free).size() + blocks_of(root.used).size();
  const uint32_t block_num = root.block_num;
  free_root(&root, XO_MARK_BLOCKS_FREE);
  EXPECT_EQ(root.used, nullptr);
  // The growth count is kept, unlike after a full release, because the arena still owns the
  // blocks.
  EXPECT_EQ(root.block_num, block_num);
  for (USED_MEM *block : blocks_of(root.free)) EXPECT_EQ(block->left, block->size - 16u);
  EXPECT_EQ(blocks_of(root.free).size(), block_count);

  // The reset also starts the allocation count afresh, so only the second fill is measured.
  quarn::alloc_failure_reset();
  fill();
  EXPECT_EQ(quarn::alloc_count(), 0u);  // the repeat needed no new heap block
  free_root(&root, 0);
  EXPECT_EQ(root.free, nullptr);
  EXPECT_EQ(root.used, nullptr);
}

TEST(Arena, KeepPreallocLeavesOnlyTheEmptiedPreallocatedBlock) {
  MEM_ROOT root;
  init_root(&root, 256, 200);
  USED_MEM *pre = root.pre_alloc;
  // 90 rounds up to 96, so two requests take 192 of the 200 preallocated bytes. The 8 that remain
  // are below min_malloc, which sends the block to the used list; the release below must find it
  // there and put it back on the free list.
  for (int i = 0; i < 20; ++i) ASSERT_NE(alloc_root(&root, 90), nullptr);
  free_root(&root, XO_KEEP_PREALLOC);
  EXPECT_EQ(root.free, pre);
  EXPECT_EQ(root.pre_alloc, pre);
  EXPECT_EQ(pre->next, nullptr);
  EXPECT_EQ(pre->left, 200u);
  EXPECT_EQ(root.used, nullptr);
  EXPECT_EQ(root.block_num, 4u);
  free_root(&root, 0);  // without the flag the preallocated block goes too
  EXPECT_EQ(root.free, nullptr);
  EXPECT_EQ(root.pre_alloc, nullptr);
}

TEST(Arena, FailedBlockCallsTheHandlerAndLeavesTheArenaUsable) {
  // Static so that the lambda can reach it without a capture; a lambda that captures could not be
  // converted to a plain function pointer. It is set to 0 by hand because a repeated run of the
  // test keeps the old value.
  static int handler_calls;
  handler_calls = 0;
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  root.error_handler = [] { ++handler_calls; };
  ASSERT_NE(alloc_root(&root, 10), nullptr);
  quarn::alloc_fail_after(0);
  // 5000 bytes do not fit the 992-byte block, so this needs the heap and fails.
  EXPECT_EQ(alloc_root(&root, 5000), nullptr);
  quarn::alloc_failure_reset();
  EXPECT_EQ(handler_calls, 1);
  EXPECT_NE(alloc_root(&root, 10), nullptr);  // the old block still serves
  EXPECT_NE(alloc_root(&root, 5000), nullptr);
  free_root(&root, 0);
}

TEST(Arena, CopiesAndMultiAlloc) {
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  EXPECT_STREQ(strdup_root(&root, "text"), "text");
  EXPECT_STREQ(strmake_root(&root, "abcdef", 3), "abc");
  // The length decides how much is copied, not the zero in the middle, so the bytes are compared
  // with memcmp.
  EXPECT_EQ(memcmp(memdup_root(&root, "a\0b", 3), "a\0b", 3), 0);

  char *a = nullptr;
  char *b = nullptr;
  char *c = nullptr;
  // Pointer and length pairs run up to a null char **. The casts matter because variable arguments
  // are not converted: a plain 3 or 0 would be passed as an int and read back as a wider type.
  char *start = static_cast<char *>(multi_alloc_root(&root, &a, size_t{3}, &b, size_t{16}, &c,
                                                     size_t{1}, static_cast<char **>(nullptr)));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(a, start);
  // The lengths 3, 16 and 1 round up to 8, 16 and 8, which puts the parts at offsets 0, 8 and 24
  // of a single allocation.
  EXPECT_EQ(b, start + 8);
  EXPECT_EQ(c, start + 24);
  free_root(&root, 0);
}

TEST(Arena, ResetRootDefaultsFindsOrMakesThePreallocatedBlock) {
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  ASSERT_NE(alloc_root(&root, 10), nullptr);  // a block of 992 bytes, in use
  reset_root_defaults(&root, 2048, 300);
  // The new size applies to later blocks, with the same 32 bytes taken off; the existing block
  // keeps its 992.
  EXPECT_EQ(root.block_size, 2016u);
  ASSERT_NE(root.pre_alloc, nullptr);
  EXPECT_EQ(root.pre_alloc->size, 316u);
  EXPECT_EQ(root.pre_alloc->left, 300u);
  std::vector<USED_MEM *> free_blocks = blocks_of(root.free);
  ASSERT_EQ(free_blocks.size(), 2u);  // the busy block stays, the new one is appended
  EXPECT_EQ(free_blocks[1], root.pre_alloc);

  USED_MEM *pre = root.pre_alloc;
  reset_root_defaults(&root, 2048, 300);  // same size: nothing changes
  EXPECT_EQ(root.pre_alloc, pre);
  EXPECT_EQ(blocks_of(root.free).size(), 2u);

  reset_root_defaults(&root, 2048, 100);  // the empty 316-byte block is freed on the way
  ASSERT_NE(root.pre_alloc, nullptr);
  EXPECT_EQ(root.pre_alloc->size, 116u);
  // Two blocks again: the busy one and the new 116-byte one.
  EXPECT_EQ(blocks_of(root.free).size(), 2u);

  reset_root_defaults(&root, 2048, 0);
  // A size of 0 means that no preallocated block is wanted.
  EXPECT_EQ(root.pre_alloc, nullptr);
  free_root(&root, 0);
}

TEST(Arena, SetPreallocRootPicksTheBlockOfAPointer) {
  MEM_ROOT root;
  init_root(&root, 1024, 0);
  char *in_first = static_cast<char *>(alloc_root(&root, 100));
  ASSERT_NE(alloc_root(&root, 3000), nullptr);  // a used block
  set_prealloc_root(&root, in_first);
  // The pointer need not be the start of a block; the arena looks for the block that contains it.
  EXPECT_EQ(root.pre_alloc, root.free);
  char outside = 0;
  set_prealloc_root(&root, &outside);
  // A pointer outside the arena's blocks leaves the earlier choice as it is.
  EXPECT_EQ(root.pre_alloc, root.free);
  // 20 bytes in lies beyond the 16-byte header. The search covers the used list too.
  set_prealloc_root(&root, static_cast<char *>(static_cast<void *>(root.used)) + 20);
  EXPECT_EQ(root.pre_alloc, root.used);
  free_root(&root, XO_KEEP_PREALLOC);
  // The chosen block, 3000 + 16 bytes, is the one that survives the release, now emptied and on
  // the free list.
  EXPECT_EQ(root.free->size, 3016u);
  free_root(&root, 0);
}

TEST(Arena, SurvivesEveryAllocationFailure) {
  // The body must hold up whichever allocation fails, so it takes a null result as a normal
  // outcome and ends with a full release.
  quarn::torture_allocations([] {
    MEM_ROOT root;
    init_root(&root, 128, 64);
    for (int i = 0; i < 30; ++i) {
      char *text = strdup_root(&root, "a few bytes of text");
      if (text != nullptr) {
        EXPECT_STREQ(text, "a few bytes of text");
      }
    }
    free_root(&root, XO_MARK_BLOCKS_FREE);
    // The results are ignored on purpose, as a request may fail. This round first draws on the
    // blocks that the call above marked free.
    for (int i = 0; i < 30; ++i) alloc_root(&root, 40);
    free_root(&root, 0);
  });
}

}  // namespace
