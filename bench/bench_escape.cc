// Escaping throughput beside memcpy of the same bytes, the two interleaved in every iteration,
// over texts that fit in the cache (256 KiB) and texts that do not (64 MiB): ASCII words in
// latin1 and utf8, text with one two-byte character in every eight bytes in utf8 and in sjis
// (where 0x5C can be a trailing byte), and text that is half multi-byte characters. Each
// figure is the ratio of the medians, memcpy seconds / escape seconds (1 = as fast as memcpy),
// with the lowest and highest ratio of paired runs.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "bench/support/fair.h"
#include "charsets/escape.h"
#include "charsets/registry.h"
#include "quarn.h"

namespace {

constexpr size_t kLarge = size_t(64) << 20;
constexpr size_t kCached = size_t(256) << 10;
constexpr int kRuns = 7;

const CHARSET_INFO *by_number(uint32_t number) { return charset_by_number(number, 0); }

// Words of ASCII text with a quote now and then, like names and sentences.
std::string ascii_text(size_t size) {
  std::mt19937 rng(1);
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    size_t word = 2 + rng() % 9;
    for (size_t i = 0; i < word; i++) s.push_back(static_cast<char>('a' + rng() % 26));
    s.push_back(rng() % 200 == 0 ? '\'' : ' ');
  }
  s.resize(size);
  return s;
}

// Six ASCII bytes and one two-byte character of the set, over and over.
std::string one_in_eight(size_t size, const std::vector<std::string> &wide) {
  std::mt19937 rng(3);
  std::string s;
  s.reserve(size + 8);
  while (s.size() < size) {
    for (int i = 0; i < 6; i++)
      s.push_back(rng() % 6 == 0 ? ' ' : static_cast<char>('a' + rng() % 26));
    s += wide[rng() % wide.size()];
  }
  s.resize(size);  // a cut lead byte at the end is simply escaped
  return s;
}

// Half ASCII words, half runs of multi-byte characters of the set.
std::string half_wide(size_t size, const std::vector<std::string> &wide) {
  std::mt19937 rng(2);
  std::string s;
  s.reserve(size + 8);
  while (s.size() < size) {
    if (rng() % 2) {
      size_t word = 2 + rng() % 7;
      for (size_t i = 0; i < word; i++) s.push_back(static_cast<char>('a' + rng() % 26));
      s.push_back(' ');
    } else {
      size_t chars = 1 + rng() % 6;
      for (size_t i = 0; i < chars; i++) s += wide[rng() % wide.size()];
    }
  }
  s.resize(size);
  return s;
}

const std::vector<std::string> kUtf8Two = {"\xC3\xA9", "\xD0\x96", "\xC3\xBC", "\xCE\xB1"};
const std::vector<std::string> kUtf8Mixed = {"\xC3\xA9", "\xE4\xB8\x80", "\xE3\x81\x82",
                                             "\xD0\x96"};
const std::vector<std::string> kSjisTwo = {"\x95\x5C", "\x82\xA0", "\x88\x9F", "\x83\x61"};
const std::vector<std::string> kSjisMixed = {"\x95\x5C", "\x82\xA0", "\x88\x9F", "\xB1",
                                             "\x83\x61"};

double escape_seconds(const CHARSET_INFO *cs, const std::string &in, std::vector<char> &out) {
  const double start = bench::seconds_now();
  size_t n = escape_with_backslashes(cs, out.data(), 0, in.data(), in.size());
  benchmark::DoNotOptimize(n);
  benchmark::ClobberMemory();
  return bench::seconds_now() - start;
}

// The exported function on a connection handle whose character set is utf8.
double real_escape_seconds(QUARN *handle, const std::string &in, std::vector<char> &out) {
  const double start = bench::seconds_now();
  uint32_t n =
      quarn_real_escape_string(handle, out.data(), in.data(), static_cast<uint32_t>(in.size()));
  benchmark::DoNotOptimize(n);
  benchmark::ClobberMemory();
  return bench::seconds_now() - start;
}

double memcpy_seconds(const std::string &in, std::vector<char> &out) {
  const double start = bench::seconds_now();
  memcpy(out.data(), in.data(), in.size());
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
  return bench::seconds_now() - start;
}

// Small texts are escaped many times per run, so that a run lasts long enough to time.
void BM_Escape(benchmark::State &state, const char *name, uint32_t charset, const std::string &in,
               double target, bool through_handle) {
  const CHARSET_INFO *cs = by_number(charset);
  QUARN *handle = quarn_init(nullptr);
  handle->charset = const_cast<CHARSET_INFO *>(cs);
  auto escape_once = [&](std::vector<char> &out) {
    return through_handle ? real_escape_seconds(handle, in, out) : escape_seconds(cs, in, out);
  };
  std::vector<char> out(2 * in.size() + 1), copy(in.size());
  const int repeats = in.size() < kLarge ? 64 : 1;
  bench::Samples own, bare;
  escape_once(out);  // the output's pages, faulted in once
  memcpy_seconds(in, copy);
  bool bare_first = true;
  for (auto _ : state) {
    double e = 0, m = 0;
    if (bare_first)
      for (int i = 0; i < repeats; ++i) m += memcpy_seconds(in, copy);
    for (int i = 0; i < repeats; ++i) e += escape_once(out);
    if (!bare_first)
      for (int i = 0; i < repeats; ++i) m += memcpy_seconds(in, copy);
    own.add(e);
    bare.add(m);
    bare_first = !bare_first;
  }
  quarn_close(handle);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * repeats);
  // The targets are set on the large texts, where memcpy runs at the memory's speed; in the
  // cache memcpy moves a line per cycle, which no byte-inspecting loop approaches.
  const bool large = in.size() >= kLarge;
  bench::report_ratio(state, std::string("escape ") + name + (large ? ", 64 MiB" : ", 256 KiB"),
                      own, bare, large ? target : 0);
}

void register_all() {
  for (size_t size : {kCached, kLarge}) {
    // The texts live as long as the process: the benchmarks hold references to them.
    const auto *ascii = new std::string(ascii_text(size));
    const auto *utf8_8 = new std::string(one_in_eight(size, kUtf8Two));
    const auto *sjis_8 = new std::string(one_in_eight(size, kSjisTwo));
    const auto *utf8_half = new std::string(half_wide(size, kUtf8Mixed));
    const auto *sjis_half = new std::string(half_wide(size, kSjisMixed));
    const bool large = size == kLarge;
    struct Case {
      const char *name;
      uint32_t charset;
      const std::string *text;
      double target;
      bool through_handle;
    };
    for (const Case &c :
         {Case{"ascii latin1", 8, ascii, 0.45, false}, Case{"ascii utf8", 33, ascii, 0.45, false},
          Case{"ascii utf8 quarn_real_escape_string", 33, ascii, 0, true},
          Case{"1 in 8 two-byte utf8", 33, utf8_8, 0.25, false},
          Case{"1 in 8 two-byte sjis", 13, sjis_8, 0.25, false},
          Case{"half multi-byte utf8", 33, utf8_half, 0, false},
          Case{"half multi-byte sjis", 13, sjis_half, 0, false}}) {
      const std::string label = std::string("BM_Escape/") + c.name + (large ? "/64MiB" : "/256KiB");
      benchmark::RegisterBenchmark(label.c_str(),
                                   [c](benchmark::State &s) {
                                     BM_Escape(s, c.name, c.charset, *c.text, c.target,
                                               c.through_handle);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(kRuns);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (xo_init()) return 1;
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
