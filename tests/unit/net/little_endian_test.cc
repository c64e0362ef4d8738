// The fixed-width little-endian fields: every width reads its bytes low first, top bits
// included (no sign spreads from a high byte), and writes exactly its own bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "net/little_endian.h"

namespace {

const unsigned char kBytes[9] = {0xF1, 0xE2, 0xD3, 0xC4, 0xB5, 0xA6, 0x97, 0x88, 0x5A};

TEST(LittleEndian, ReadersTakeLowByteFirstWithoutSignExtension) {
  EXPECT_EQ(quarn::read_le16(kBytes), 0xE2F1u);
  EXPECT_EQ(quarn::read_le24(kBytes), 0xD3E2F1u);
  EXPECT_EQ(quarn::read_le32(kBytes), 0xC4D3E2F1u);
  EXPECT_EQ(quarn::read_le64(kBytes), 0x8897A6B5C4D3E2F1ull);
  EXPECT_EQ(quarn::read_le(kBytes, 1), 0xF1u);
  EXPECT_EQ(quarn::read_le(kBytes, 3), 0xD3E2F1u);
  EXPECT_EQ(quarn::read_le(kBytes, 8), 0x8897A6B5C4D3E2F1ull);
}

TEST(LittleEndian, WritersStoreOnlyTheirWidth) {
  struct Case {
    size_t width;
    void (*write)(unsigned char *, uint64_t);
  };
  const Case cases[] = {
      {2, [](unsigned char *p, uint64_t v) { quarn::write_le16(p, uint16_t(v)); }},
      {3, [](unsigned char *p, uint64_t v) { quarn::write_le24(p, uint32_t(v)); }},
      {4, [](unsigned char *p, uint64_t v) { quarn::write_le32(p, uint32_t(v)); }},
      {8, [](unsigned char *p, uint64_t v) { quarn::write_le64(p, v); }},
  };
  for (const Case &c : cases) {
    unsigned char out[9];
    std::memset(out, 0x5A, sizeof(out));
    c.write(out, quarn::read_le64(kBytes));
    EXPECT_EQ(std::memcmp(out, kBytes, c.width), 0) << c.width;
    EXPECT_EQ(out[c.width], 0x5A) << "byte after a " << c.width << "-byte field";
  }
}

}  // namespace
