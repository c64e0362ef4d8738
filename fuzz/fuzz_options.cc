// Feeds arbitrary bytes to the option-file reader as the content of an option file and loads
// two groups from it. Directives are turned into comments: they would make the reader open
// whatever files the input names, which is not part of the input.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/defaults_internal.h"
#include "config/option_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path = "/tmp/fuzz_options_" + std::to_string(getpid()) + ".cnf";
  std::string text(reinterpret_cast<const char *>(data), size);
  for (char &c : text)
    if (c == '!') c = '#';
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);

  std::string arg = "--defaults-file=" + path;
  char prog[] = "fuzz";
  char *argv[] = {prog, arg.data(), nullptr};
  int argc = 2;
  char **vector = argv;
  const char *groups[] = {"client", "Quarn", nullptr};
  FILE *saved = stderr;
  stderr = fopen("/dev/null", "w");
  quarn::cfg::load_defaults_quietly("xo", groups, &argc, &vector);
  fclose(stderr);
  stderr = saved;
  if (vector != argv) {
    for (int i = 0; i < argc; i++) (void)strlen(vector[i]);
    free_defaults(vector);
  }
  remove(path.c_str());

  // The line parser on its own, with a small output buffer.
  std::string line(text.substr(0, 300));
  char out[64];
  quarn::cfg::parse_option_line(line.c_str(), out, sizeof out);
  return 0;
}
