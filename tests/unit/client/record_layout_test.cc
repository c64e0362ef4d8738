// The public records keep their layout: a change here is an ABI change and must be made on
// purpose (64-bit builds; the packet layer's NET and the arena's MEM_ROOT have their own checks).
#include <gtest/gtest.h>

#include <cstddef>

#include "quarn.h"

namespace {

// The literal offsets below count a pointer as 8 bytes, so another pointer size would break many
// of them at once; this check names the cause.
static_assert(sizeof(void *) == 8, "the layout below is that of the 64-bit builds");

// The handle begins with its NET; the rest follows in the published order.
static_assert(offsetof(QUARN, net) == 0);
static_assert(offsetof(QUARN, connector_fd) == sizeof(NET));
static_assert(offsetof(QUARN, host) == sizeof(NET) + 8);
static_assert(offsetof(QUARN, charset) == sizeof(NET) + 72);
static_assert(offsetof(QUARN, field_alloc) == sizeof(NET) + 88);
// The arena is embedded by value: a resized MEM_ROOT moves both sides equally and is left to its
// own check, while a member slipped in behind field_alloc fails here.
static_assert(offsetof(QUARN, affected_rows) == offsetof(QUARN, field_alloc) + sizeof(MEM_ROOT));
static_assert(offsetof(QUARN, thread_id) == offsetof(QUARN, affected_rows) + 16);
static_assert(offsetof(QUARN, warning_count) == offsetof(QUARN, thread_id) + 36);
static_assert(offsetof(QUARN, options) == offsetof(QUARN, warning_count) + 4);
static_assert(offsetof(QUARN, status) == offsetof(QUARN, options) + sizeof(QUARN_OPTIONS));
static_assert(offsetof(QUARN, free_me) == offsetof(QUARN, status) + 4);
// From status to master the steps are 4 + 2 + 21 + 5 = 32 bytes, so master keeps the 8-byte
// alignment of status. Each small member is pinned because padding can hide a shift among them.
static_assert(offsetof(QUARN, scramble) == offsetof(QUARN, free_me) + 2);
static_assert(offsetof(QUARN, rpl_pivot) == offsetof(QUARN, scramble) + 21);
static_assert(offsetof(QUARN, master) == offsetof(QUARN, rpl_pivot) + 5);
static_assert(offsetof(QUARN, stmts) == offsetof(QUARN, master) + 32);
static_assert(offsetof(QUARN, methods) == offsetof(QUARN, stmts) + 8);
static_assert(offsetof(QUARN, unbuffered_fetch_owner) == offsetof(QUARN, methods) + 8);
// A caller may supply the storage, as quarn_init(&no_memory) does in the test helpers, so growth
// at the end is a break too.
static_assert(sizeof(QUARN) == offsetof(QUARN, unbuffered_fetch_owner) + 8);

// The last member sits at 216 and takes 8 bytes. The handle's own checks use sizeof(QUARN_OPTIONS)
// and would follow a resize, so the number is fixed here.
static_assert(sizeof(QUARN_OPTIONS) == 224);
static_assert(offsetof(QUARN_OPTIONS, client_flag) == 20);
static_assert(offsetof(QUARN_OPTIONS, host) == 24);
static_assert(offsetof(QUARN_OPTIONS, init_commands) == 64);
static_assert(offsetof(QUARN_OPTIONS, shared_memory_base_name) == 144);
static_assert(offsetof(QUARN_OPTIONS, max_allowed_packet) == 152);
static_assert(offsetof(QUARN_OPTIONS, use_ssl) == 156);
static_assert(offsetof(QUARN_OPTIONS, methods_to_use) == 164);
static_assert(offsetof(QUARN_OPTIONS, client_string) == 168);
static_assert(offsetof(QUARN_OPTIONS, secure_auth) == 176);
static_assert(offsetof(QUARN_OPTIONS, local_infile_init) == 184);
static_assert(offsetof(QUARN_OPTIONS, local_infile_userdata) == 216);

// Sixteen slots, slot 11 empty.
static_assert(sizeof(QUARN_METHODS) == 16 * sizeof(void *));
static_assert(offsetof(QUARN_METHODS, read_rows) == 2 * 8);
// The empty slot still takes its 8 bytes: without it read_statistics would move from 96 to 88.
static_assert(offsetof(QUARN_METHODS, unused_slot) == 11 * 8);
static_assert(offsetof(QUARN_METHODS, read_statistics) == 12 * 8);
static_assert(offsetof(QUARN_METHODS, read_rows_from_cursor) == 15 * 8);

// Callers index the array from quarn_fetch_fields() with this size as the stride, so a member
// added at the end would also break them.
static_assert(sizeof(QUARN_FIELD) == 112);
static_assert(offsetof(QUARN_FIELD, def) == 48);
static_assert(offsetof(QUARN_FIELD, length) == 56);
static_assert(offsetof(QUARN_FIELD, flags) == 92);
static_assert(offsetof(QUARN_FIELD, type) == 104);

static_assert(sizeof(QUARN_ROWS) == 24);
static_assert(offsetof(QUARN_DATA, alloc) == 8);
static_assert(offsetof(QUARN_DATA, rows) == 8 + sizeof(MEM_ROOT));
static_assert(offsetof(QUARN_RES, fields) == 8);
static_assert(offsetof(QUARN_RES, lengths) == 32);
static_assert(offsetof(QUARN_RES, methods) == 48);
static_assert(offsetof(QUARN_RES, field_alloc) == 72);
static_assert(offsetof(QUARN_RES, field_count) == 72 + sizeof(MEM_ROOT));
static_assert(offsetof(QUARN_RES, eof) == offsetof(QUARN_RES, field_count) + 8);
static_assert(offsetof(QUARN_RES, unbuffered_fetch_cancelled) == offsetof(QUARN_RES, eof) + 1);
static_assert(sizeof(QUARN_PARAMETERS) == 24);

// The assertions are settled by the compiler, so a changed layout stops the build; this test only
// gives the runner something to report.
TEST(RecordLayout, ChecksAreCompiledIn) { SUCCEED(); }

}  // namespace
