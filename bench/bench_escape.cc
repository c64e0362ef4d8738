// Escaping throughput over 64 MiB of text, beside memcpy of the same bytes in the same run:
// ASCII text in latin1 and in utf8, and mixed text in utf8 and in sjis.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "charsets/escape.h"
#include "charsets/registry.h"
#include "quarn.h"

namespace {

constexpr size_t kSize = 64u << 20;

const CHARSET_INFO *by_number(uint32_t number) { return charset_by_number(number, 0); }


// Words of ASCII text with a quote now and then, like names and sentences.
std::string ascii_text() {
  std::mt19937 rng(1);
  std::string s;
  s.reserve(kSize);
  while (s.size() < kSize) {
    size_t word = 2 + rng() % 9;
    for (size_t i = 0; i < word; i++) s.push_back(static_cast<char>('a' + rng() % 26));
    s.push_back(rng() % 200 == 0 ? '\'' : ' ');
  }
  s.resize(kSize);
  return s;
}

// Half ASCII words, half multi-byte characters of the set.
std::string mixed_text(const std::vector<std::string> &wide) {
  std::mt19937 rng(2);
  std::string s;
  s.reserve(kSize + 8);
  while (s.size() < kSize) {
    if (rng() % 2) {
      size_t word = 2 + rng() % 7;
      for (size_t i = 0; i < word; i++) s.push_back(static_cast<char>('a' + rng() % 26));
      s.push_back(' ');
    } else {
      size_t chars = 1 + rng() % 6;
      for (size_t i = 0; i < chars; i++) s += wide[rng() % wide.size()];
    }
  }
  // cut at a character boundary is not needed: a cut lead byte is simply escaped
  s.resize(kSize);
  return s;
}

const std::string &text(int kind) {
  static const std::string ascii = ascii_text();
  static const std::string utf8 = mixed_text({"\xC3\xA9", "\xE4\xB8\x80", "\xE3\x81\x82", "\xD0\x96"});
  static const std::string sjis = mixed_text({"\x95\x5C", "\x82\xA0", "\x88\x9F", "\xB1", "\x83\x61"});
  return kind == 0 ? ascii : kind == 1 ? utf8 : sjis;
}

void run_escape(benchmark::State &state, const CHARSET_INFO *cs, int kind) {
  const std::string &in = text(kind);
  std::vector<char> out(2 * in.size() + 1);
  for (auto _ : state) {
    size_t n = escape_with_backslashes(cs, out.data(), 0, in.data(), in.size());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void run_memcpy(benchmark::State &state, int kind) {
  const std::string &in = text(kind);
  std::vector<char> out(in.size());
  for (auto _ : state) {
    memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The exported function on a connection handle whose character set is utf8.
void BM_real_escape_string_ascii_utf8(benchmark::State &state) {
  const std::string &in = text(0);
  std::vector<char> out(2 * in.size() + 1);
  QUARN *handle = quarn_init(nullptr);
  handle->charset = charset_by_number(33, 0);
  for (auto _ : state) {
    uint32_t n = quarn_real_escape_string(handle, out.data(), in.data(),
                                          static_cast<uint32_t>(in.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  quarn_close(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_memcpy_ascii(benchmark::State &s) { run_memcpy(s, 0); }
void BM_escape_ascii_latin1(benchmark::State &s) { run_escape(s, by_number(8), 0); }
void BM_escape_ascii_utf8(benchmark::State &s) { run_escape(s, by_number(33), 0); }
void BM_memcpy_mixed_utf8(benchmark::State &s) { run_memcpy(s, 1); }
void BM_escape_mixed_utf8(benchmark::State &s) { run_escape(s, by_number(33), 1); }
void BM_memcpy_mixed_sjis(benchmark::State &s) { run_memcpy(s, 2); }
void BM_escape_mixed_sjis(benchmark::State &s) { run_escape(s, by_number(13), 2); }

BENCHMARK(BM_memcpy_ascii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escape_ascii_latin1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escape_ascii_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_real_escape_string_ascii_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_mixed_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escape_mixed_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_mixed_sjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escape_mixed_sjis)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (xo_init()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
