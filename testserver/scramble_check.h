// The server's side of the two password scrambles: the challenge it sends, and the checks of
// the client's answers (SHA-1 through OpenSSL, and the old 8-character scramble).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace testd {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest sha1(std::string_view data);

// The 20-character challenge: printable characters only (the client copies it as text).
std::string make_challenge();

// SHA-1(SHA-1(password)): what a server stores for the new scramble.
Sha1Digest double_sha1(std::string_view password);

// The 20-byte answer a client computes for `challenge` and `password` (used by the tests).
std::string sha1_answer(std::string_view challenge, std::string_view password);

// True when the 20-byte answer proves knowledge of the password behind `stage2`.
bool check_sha1_answer(std::string_view answer, std::string_view challenge,
                       const Sha1Digest& stage2);

// The old 62-bit password hash (two words below 2^31); spaces and tabs are skipped.
std::array<uint32_t, 2> old_password_hash(std::string_view text);

// The 8-character old-scramble answer for the first 8 challenge bytes ("" for an empty password).
std::string old_answer(std::string_view challenge, std::string_view password);

// True when `answer` (the characters before any NUL) is the old scramble of the password.
bool check_old_answer(std::string_view answer, std::string_view challenge,
                      std::string_view password);

}  // namespace testd
