// Length-encoded integers at every width boundary.
#include <gtest/gtest.h>

#include <string.h>

#include "net/packet.h"

namespace {

// Stores integers in a form whose first byte is either the value itself or a marker for the width
// that follows, then reads them back through a 64-bit reader, a reader that narrows to 32 bits and
// one that checks bounds. Each reader moves the pointer it is given, so the tests compare that
// pointer as well as the value. Only the checked reader reports null through a flag of its own.
struct Case {
  uint64_t value;
  size_t size;
  unsigned char first;
};

TEST(LengthEncoding, StoresAndReadsBackAtEveryWidthBoundary) {
  // 250 is the largest one-byte value because 251 marks null; 251 itself therefore takes marker
  // 252 and two bytes, 3 in all.
  const Case cases[] = {
      {0, 1, 0},
      {250, 1, 250},
      {251, 3, 252},
      {65535, 3, 252},
      {65536, 4, 253},
      {16777215, 4, 253},
      {16777216, 9, 254},
      {0xFFFFFFFFull, 9, 254},
      {0x100000000ull, 9, 254},
      {0xFFFFFFFFFFFFFFFEull, 9, 254},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    unsigned char buffer[16];
    memset(buffer, 0xEE, sizeof buffer);
    unsigned char *end = net_store_length(buffer, c.value);
    ASSERT_EQ(static_cast<size_t>(end - buffer), c.size);
    EXPECT_EQ(buffer[0], c.first);
    EXPECT_EQ(buffer[c.size], 0xEE) << "wrote past the encoding";

    unsigned char *position = buffer;
    EXPECT_EQ(net_field_length_ll(&position), c.value);
    EXPECT_EQ(position, end);

    position = buffer;
    // The narrow reader keeps the low 32 bits, so 0x100000000 reads as 0, but it must still step
    // over all 9 bytes.
    EXPECT_EQ(net_field_length(&position), static_cast<uint32_t>(c.value));
    EXPECT_EQ(position, end);

    const unsigned char *checked = buffer;
    uint64_t value = 0;
    bool is_null = true;
    ASSERT_TRUE(quarn::net_field_length_checked(&checked, buffer + c.size, &value, &is_null));
    EXPECT_EQ(value, c.value);
    EXPECT_FALSE(is_null);
    // One byte short of the encoding is refused without moving.
    checked = buffer;
    EXPECT_FALSE(quarn::net_field_length_checked(&checked, buffer + c.size - 1, &value, &is_null));
    EXPECT_EQ(checked, buffer);
  }
}

TEST(LengthEncoding, NineByteFormKeepsLowWordInNarrowReader) {
  // The body is low byte first: 78 56 34 12 gives 0x12345678, and the 01 after it belongs to the
  // dropped high word.
  unsigned char bytes[] = {254, 0x78, 0x56, 0x34, 0x12, 0x01, 0, 0, 0};
  unsigned char *position = bytes;
  EXPECT_EQ(net_field_length(&position), 0x12345678u);
  EXPECT_EQ(position, bytes + 9);
  // 255 is read as the 8-byte form too.
  unsigned char wide[] = {255, 1, 0, 0, 0, 0, 0, 0, 0x80};
  position = wide;
  EXPECT_EQ(net_field_length_ll(&position), 0x8000000000000001ull);
  EXPECT_EQ(position, wide + 9);
}

TEST(LengthEncoding, NullMarkerIsAllOnesInBothReaders) {
  unsigned char bytes[] = {251, 7};
  unsigned char *position = bytes;
  EXPECT_EQ(net_field_length(&position), NULL_LENGTH);
  EXPECT_EQ(position, bytes + 1);
  position = bytes;
  // Even the 64-bit reader gives the 32-bit all-ones value for null, the same result as for a real
  // length of 0xFFFFFFFF.
  EXPECT_EQ(net_field_length_ll(&position), static_cast<uint64_t>(0xFFFFFFFFu));
  const unsigned char *checked = bytes;
  uint64_t value = 0;
  bool is_null = false;
  ASSERT_TRUE(quarn::net_field_length_checked(&checked, bytes + 2, &value, &is_null));
  EXPECT_TRUE(is_null);
  EXPECT_EQ(checked, bytes + 1);
  checked = bytes;
  // With the end equal to the start, not even the marker may be read.
  EXPECT_FALSE(quarn::net_field_length_checked(&checked, bytes, &value, &is_null));
}

}  // namespace
