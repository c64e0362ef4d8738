#include "scramble_check.h"

#include <openssl/evp.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace testd {

Sha1Digest sha1(std::string_view data) {
  Sha1Digest out{};
  unsigned int len = 0;
  if (!EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha1(), nullptr) || len != 20)
    throw std::runtime_error("SHA-1 failed");
  return out;
}

static std::string_view as_view(const Sha1Digest& d) {
  return {reinterpret_cast<const char*>(d.data()), d.size()};
}

std::string make_challenge() {
  // One generator per thread, so concurrent handshakes need no lock.
  static thread_local std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> dist(33, 126);
  std::string s(20, ' ');
  for (auto& c : s) c = static_cast<char>(dist(gen));
  return s;
}

Sha1Digest double_sha1(std::string_view password) { return sha1(as_view(sha1(password))); }

std::string sha1_answer(std::string_view challenge, std::string_view password) {
  auto stage1 = sha1(password);
  auto stage2 = sha1(as_view(stage1));
  std::string joined(challenge.substr(0, 20));
  joined.append(as_view(stage2));
  auto mix = sha1(joined);
  std::string out(20, '\0');
  for (int i = 0; i < 20; ++i) out[i] = static_cast<char>(mix[i] ^ stage1[i]);
  return out;
}

bool check_sha1_answer(std::string_view answer, std::string_view challenge,
                       const Sha1Digest& stage2) {
  if (answer.size() != 20 || challenge.size() < 20) return false;
  std::string joined(challenge.substr(0, 20));
  joined.append(as_view(stage2));
  auto mix = sha1(joined);
  std::string candidate(20, '\0');
  for (int i = 0; i < 20; ++i)
    candidate[i] = static_cast<char>(static_cast<uint8_t>(answer[i]) ^ mix[i]);
  return sha1(candidate) == stage2;
}

std::array<uint32_t, 2> old_password_hash(std::string_view text) {
  uint32_t nr = 1345345333u, nr2 = 0x12345671u, add = 7;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t') continue;
    uint32_t b = static_cast<uint8_t>(ch);
    // The order matters: nr2 mixes in the nr just updated, and add grows only afterwards. The
    // arithmetic relies on unsigned wraparound at 32 bits.
    nr ^= (((nr & 63) + add) * b) + (nr << 8);
    nr2 += (nr2 << 8) ^ nr;
    add += b;
  }
  return {nr & 0x7FFFFFFFu, nr2 & 0x7FFFFFFFu};
}

namespace {
struct OldRandom {
  uint32_t seed1, seed2;
  static constexpr uint32_t kMax = 0x3FFFFFFFu;
  OldRandom(uint32_t s1, uint32_t s2) : seed1(s1 % kMax), seed2(s2 % kMax) {}
  double next() {
    // Both seeds stay below kMax, so seed1 * 3 + seed2 is at most 0xFFFFFFF8 and cannot wrap. The
    // seed2 step uses the new seed1.
    seed1 = (seed1 * 3 + seed2) % kMax;
    seed2 = (seed1 + seed2 + 33) % kMax;
    return static_cast<double>(seed1) / static_cast<double>(kMax);
  }
};
}  // namespace

std::string old_answer(std::string_view challenge, std::string_view password) {
  if (password.empty()) return {};
  auto p = old_password_hash(password);
  auto m = old_password_hash(challenge.substr(0, 8));
  OldRandom rnd(p[0] ^ m[0], p[1] ^ m[1]);
  std::string out(8, '\0');
  // next() is below 1, so each character starts in 64..94. The later XOR with a value in 0..30
  // changes only the low five bits, which keeps the result in 64..95 and free of NULs.
  for (auto& c : out) c = static_cast<char>(static_cast<int>(std::floor(rnd.next() * 31)) + 64);
  auto extra = static_cast<char>(static_cast<int>(std::floor(rnd.next() * 31)));
  for (auto& c : out) c = static_cast<char>(c ^ extra);
  return out;
}

bool check_old_answer(std::string_view answer, std::string_view challenge,
                      std::string_view password) {
  auto nul = answer.find('\0');
  if (nul != std::string_view::npos) answer = answer.substr(0, nul);
  if (password.empty()) return answer.empty();
  return answer.size() == 8 && answer == old_answer(challenge, password);
}

}  // namespace testd
