// compare and sort_key of latin1_swedish_ci and latin1_german2_ci over 1 MiB of Latin-1 text,
// and of tis620_thai_ci over 1 MiB of Thai text (leading vowels, tone marks, digits), each
// interleaved with memcmp or memcpy over the same bytes in every run: the ratio of the medians
// (baseline seconds / collation seconds) with the lowest and highest ratio of paired runs.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "bench/support/fair.h"
#include "charsets/registry.h"
#include "quarn/runtime.h"

namespace {

constexpr size_t kTextSize = 1 << 20;

// kTextSize bytes of the words, picked at random (the same each run).
std::string random_words(const char *const (&words)[10], unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < kTextSize) s += words[rng() % 10];
  s.resize(kTextSize);
  return s;
}

// A copy that differs only in its last byte: the comparison has to walk the whole text.
std::string last_byte_changed(std::string s) {
  s.back() = 'z';
  return s;
}

// Words of German and Swedish text with accented letters, so the German expansions occur.
const std::string &text() {
  static const char *const words[] = {
      "Stra\xDF"
      "e ",
      "M\xFCller ",
      "\xC4pfel ",
      "\xC5sa ",
      "\xD6l ",
      "Zebra ",
      "Haus ",
      "gr\xFC\xDF"
      "en ",
      "und ",
      "der "};
  static const std::string t = random_words(words, 42);
  return t;
}

const std::string &other() {
  static const std::string o = last_byte_changed(text());
  return o;
}

// The same text in upper case: equal under both collations, yet most bytes differ, so every
// byte goes through the weights.
const std::string &upper_case() {
  static const std::string u = [] {
    std::string s = text();
    for (char &c : s) {
      unsigned char b = static_cast<unsigned char>(c);
      if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b != 0xF7 && b != 0xFF))
        c = static_cast<char>(b - 32);
    }
    return s;
  }();
  return u;
}

// Thai words in TIS-620: most carry a tone mark, several a leading vowel, some are digits.
const std::string &thai_text() {
  static const char *const words[] = {"\xE0\xA1\xE8\xD2 ", "\xB9\xE9\xD3 ",     "\xE4\xC1\xE8 ",
                                      "\xB7\xD5\xE8 ",     "\xE1\xC5\xD0 ",     "\xA2\xE9\xD2\xC7 ",
                                      "\xBA\xE9\xD2\xB9 ", "\xF2\xF5\xF6\xF9 ", "\xA1\xD2\xC3 ",
                                      "\xC3\xD0\xBA\xBA "};
  static const std::string t = random_words(words, 18);
  return t;
}

const std::string &thai_other() {
  static const std::string o = last_byte_changed(thai_text());
  return o;
}

bool is_thai(const char *collation_name) { return strcmp(collation_name, "tis620_thai_ci") == 0; }

// The text a collation's benchmarks run over: Thai for the Thai collation, else Latin-1.
const std::string &text_for(const char *collation_name) {
  return is_thai(collation_name) ? thai_text() : text();
}

const CHARSET_INFO *collation(const char *name) {
  static bool started = !xo_init();
  (void)started;
  return charset_by_collation_name(name, 0);
}

// Each run times `repeats` calls of the collation and as many of its baseline (memcmp for a
// comparison, memcpy for a sort key) over the same bytes, the two alternating which goes first.
constexpr int kRepeats = 16;
constexpr int kRuns = 7;

template <typename Measured, typename Baseline>
void interleaved(benchmark::State &state, const std::string &name, Measured measured,
                 Baseline baseline) {
  bench::Samples own, bare;
  bool bare_first = true;
  auto time = [](auto &&body) {
    const double start = bench::seconds_now();
    for (int i = 0; i < kRepeats; ++i) body();
    return bench::seconds_now() - start;
  };
  for (auto _ : state) {
    if (bare_first) bare.add(time(baseline));
    own.add(time(measured));
    if (!bare_first) bare.add(time(baseline));
    bare_first = !bare_first;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextSize * kRepeats);
  bench::report_ratio(state, name, own, bare, 0);
}

void compare(benchmark::State &state, const char *name, bool case_differs) {
  const CHARSET_INFO *cs = collation(name);
  const auto *a = reinterpret_cast<const unsigned char *>(text_for(name).data());
  const auto *b = reinterpret_cast<const unsigned char *>(is_thai(name)  ? thai_other().data()
                                                          : case_differs ? upper_case().data()
                                                                         : other().data());
  interleaved(
      state, std::string(name) + " compare vs memcmp",
      [&] {
        benchmark::DoNotOptimize(cs->collation_ops->compare(cs, a, kTextSize, b, kTextSize, 0));
      },
      [&] { benchmark::DoNotOptimize(memcmp(a, b, kTextSize)); });
}

void sort_key(benchmark::State &state, const char *name) {
  const CHARSET_INFO *cs = collation(name);
  size_t room = cs->collation_ops->sort_key_length(cs, kTextSize);
  std::vector<unsigned char> key(room), copy(kTextSize);
  const auto *src = reinterpret_cast<const unsigned char *>(text_for(name).data());
  interleaved(
      state, std::string(name) + " sort_key vs memcpy",
      [&] {
        benchmark::DoNotOptimize(cs->collation_ops->sort_key(cs, key.data(), room, src, kTextSize));
        benchmark::ClobberMemory();
      },
      [&] {
        memcpy(copy.data(), src, kTextSize);
        benchmark::ClobberMemory();
      });
}

}  // namespace

BENCHMARK_CAPTURE(compare, latin1_swedish_ci_last_byte_differs, "latin1_swedish_ci", false)
    ->Iterations(kRuns);
BENCHMARK_CAPTURE(compare, latin1_german2_ci_last_byte_differs, "latin1_german2_ci", false)
    ->Iterations(kRuns);
BENCHMARK_CAPTURE(compare, latin1_swedish_ci_case_differs, "latin1_swedish_ci", true)
    ->Iterations(kRuns);
BENCHMARK_CAPTURE(compare, latin1_german2_ci_case_differs, "latin1_german2_ci", true)
    ->Iterations(kRuns);
BENCHMARK_CAPTURE(compare, tis620_thai_ci_last_byte_differs, "tis620_thai_ci", false)
    ->Iterations(kRuns);
BENCHMARK_CAPTURE(sort_key, latin1_swedish_ci, "latin1_swedish_ci")->Iterations(kRuns);
BENCHMARK_CAPTURE(sort_key, latin1_german2_ci, "latin1_german2_ci")->Iterations(kRuns);
BENCHMARK_CAPTURE(sort_key, tis620_thai_ci, "tis620_thai_ci")->Iterations(kRuns);

BENCHMARK_MAIN();
