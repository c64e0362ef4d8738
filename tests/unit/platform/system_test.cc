// The platform's system calls: environment, registry values, directories, code page, network.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace qp = quarn::platform;

// Calls the platform layer for environment, registry, directory, code page and network services
// and compares the answers with values the tests set up or can predict. On Windows the registry
// tests use the real registry; elsewhere the same calls are answered from a text file named by an
// environment variable. A fixture puts one known key in place before each registry test and
// removes it afterwards, and a helper walks that key by index until the platform says there are no
// more items. The environment belongs to the whole process, so the registry and code page tests
// unset the variables they set.
TEST(Environment, PutMakesAVariableVisible) {
  // Static and writable, so the string outlives the test: POSIX putenv, for one, places the
  // caller's own buffer in the environment instead of a copy.
  static char assignment[] = "QUARN_PLATFORM_TEST_VARIABLE=some value";
  EXPECT_EQ(qp::env_get("QUARN_PLATFORM_TEST_VARIABLE_MISSING"), nullptr);
  ASSERT_TRUE(qp::env_put(assignment));
  ASSERT_NE(qp::env_get("QUARN_PLATFORM_TEST_VARIABLE"), nullptr);
  EXPECT_STREQ(qp::env_get("QUARN_PLATFORM_TEST_VARIABLE"), "some value");
}

// One enumerated value. Numbers are kept as decimal text, so a DWORD of 42 is compared as "42" and
// both kinds fit the same field.
struct Value {
  std::string name;
  uint32_t type;
  std::string data;
};

// Every value of a key, enumerated the way start-up does it; sizes too small give kMoreData.
std::vector<Value> enumerate(qp::RegistryKey key, uint32_t data_room, int *more_data) {
  std::vector<Value> values;
  *more_data = 0;
  // The loop has no upper bound; only a status other than kOk and kMoreData ends it.
  for (uint32_t index = 0;; ++index) {
    char name[256];
    // One zeroed byte beyond the announced room keeps the data terminated when it is read as a
    // string below.
    std::vector<unsigned char> data(data_room + 1);
    // Both sizes go in as room and come back as lengths, so they must be set again for every
    // index.
    uint32_t name_size = 255;
    uint32_t data_size = data_room;
    uint32_t type = 0;
    const qp::RegistryStatus status =
        qp::registry_enum_value(key, index, name, &name_size, &type, data.data(), &data_size);
    if (status == qp::RegistryStatus::kMoreData) {
      ++*more_data;
      // Still advances the index, so a value that does not fit is counted and skipped, not asked
      // for again.
      continue;
    }
    if (status != qp::RegistryStatus::kOk) {
      // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
      // void.
      EXPECT_EQ(status, qp::RegistryStatus::kNoMoreItems);
      break;
    }
    EXPECT_EQ(strlen(name), name_size);
    std::string text;
    if (type == qp::kRegistryString) {
      text = reinterpret_cast<char *>(data.data());
      // Data lengths include the terminating zero, name lengths do not: "one" reports 4 data
      // bytes, "First" reports 5 for its name.
      EXPECT_EQ(data_size, text.size() + 1);
    } else {
      uint32_t number = 0;
      // Copied because the byte buffer is not a uint32_t object and should not be read through a
      // cast pointer.
      memcpy(&number, data.data(), sizeof number);
      text = std::to_string(number);
    }
    values.push_back({name, type, text});
  }
  return values;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QuarnPlatformTest", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char first[] = "one";
    const char second[] = "a longer value";
    const DWORD number = 42;
    // sizeof on the array counts the terminating zero, which REG_SZ data is expected to contain.
    RegSetValueExA(key, "First", 0, REG_SZ, reinterpret_cast<const BYTE *>(first), sizeof first);
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                   sizeof number);
    RegSetValueExA(key, "Second", 0, REG_SZ, reinterpret_cast<const BYTE *>(second), sizeof second);
    RegCloseKey(key);
#else
    // The file surrounds the wanted key with lines that must not count: the same key name under
    // another hive, comments, a line without '=' and a following section. Indentation, trailing
    // blanks and CRLF endings must not end up in names or data.
    file_ = quarn_test::binary_dir() + "/platform_registry_test.txt";
    std::ofstream out(file_);
    out << "; comment\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QuarnPlatformTest]\nWrong=hive\n"
        << "  [HKCU\\Software\\QuarnPlatformTest]  \r\n"
        << "First=one\r\n"
        << "# comment inside\n"
        << "Number:dword=42\n"
        << "Second=a longer value  \n"
        << "not a value line\n"
        << "[HKCU\\Software\\Next]\nOther=x\n";
    // Closing flushes the text to disk before the variable points the platform at it.
    out.close();
    setenv("QUARN_REGISTRY_FILE", file_.c_str(), 1);
#endif
  }
  void TearDown() override {
#ifdef _WIN32
    RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\QuarnPlatformTest");
#else
    unsetenv("QUARN_REGISTRY_FILE");
    remove(file_.c_str());
#endif
  }
  std::string file_;
};

TEST_F(Registry, EnumeratesTheValuesOfAKey) {
  qp::RegistryKey key = nullptr;
  // The key is asked for as SOFTWARE while the text file spells it Software, so there the match
  // has to ignore case.
  ASSERT_TRUE(
      qp::registry_open(qp::RegistryHive::kCurrentUser, "SOFTWARE\\QuarnPlatformTest", &key));
  int more_data = 0;
  const std::vector<Value> values = enumerate(key, 1023, &more_data);
  EXPECT_EQ(more_data, 0);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "First");
  EXPECT_EQ(values[0].type, qp::kRegistryString);
  EXPECT_EQ(values[0].data, "one");
  EXPECT_EQ(values[1].name, "Number");
  EXPECT_EQ(values[1].type, qp::kRegistryDword);
  EXPECT_EQ(values[1].data, "42");
  EXPECT_EQ(values[2].name, "Second");
  EXPECT_EQ(values[2].data, "a longer value");

  // A data buffer too small for a value reports it as more data, and the walk goes on.
  const std::vector<Value> small = enumerate(key, 8, &more_data);
  // With 8 bytes of room "one" (4 bytes) and the number (4 bytes) fit, while "a longer value"
  // needs 15. The helper clears the counter first, so the 1 comes from this walk alone.
  EXPECT_EQ(more_data, 1);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(small[1].name, "Number");
  qp::registry_close(key);
}

TEST_F(Registry, MissingKeysDoNotOpen) {
  qp::RegistryKey key = nullptr;
  EXPECT_FALSE(qp::registry_open(qp::RegistryHive::kCurrentUser, "SOFTWARE\\QuarnNoSuchKey", &key));
  EXPECT_FALSE(
      qp::registry_open(qp::RegistryHive::kLocalMachine, "SOFTWARE\\QuarnNoSuchKey", &key));
#ifndef _WIN32
  unsetenv("QUARN_REGISTRY_FILE");  // no file named: no key at all
  EXPECT_FALSE(
      qp::registry_open(qp::RegistryHive::kCurrentUser, "SOFTWARE\\QuarnPlatformTest", &key));
  // Here the variable is set but names a file that does not exist, which must look the same as
  // having no key.
  setenv("QUARN_REGISTRY_FILE", (file_ + ".missing").c_str(), 1);
  EXPECT_FALSE(
      qp::registry_open(qp::RegistryHive::kCurrentUser, "SOFTWARE\\QuarnPlatformTest", &key));
#endif
}

TEST(Directories, WellKnownDirectoriesAndTheModuleName) {
  char buffer[512];
  const size_t windows = qp::windows_directory(buffer, sizeof buffer);
  ASSERT_GT(windows, 0u);
  EXPECT_EQ(strlen(buffer), windows);
  // Copied out because the next two calls overwrite the buffer.
  const std::string windows_dir = buffer;
  ASSERT_GT(qp::system_directory(buffer, sizeof buffer), 0u);
  ASSERT_GT(qp::system_windows_directory(buffer, sizeof buffer), 0u);
#ifdef _WIN32
  // The buffer now holds the result of the last call, the system-wide Windows directory; paths
  // there are compared without regard to case.
  EXPECT_EQ(_stricmp(buffer, windows_dir.c_str()), 0);
#else
  EXPECT_EQ(windows_dir, "/etc");
#endif
  // Too little room gives 0, unlike the Win32 call GetWindowsDirectory, which returns the size
  // needed.
  EXPECT_EQ(qp::windows_directory(buffer, 3), 0u);  // does not fit

  const size_t module = qp::module_file_name(buffer, sizeof buffer);
  ASSERT_GT(module, 0u);
  EXPECT_NE(std::string(buffer).find("unit_platform"), std::string::npos) << buffer;
  EXPECT_EQ(qp::module_file_name(buffer, 4), 0u);
}

TEST(CodePage, DefaultsTo1252) {
#ifdef _WIN32
  EXPECT_EQ(qp::ansi_code_page(), 1252u);  // wine's default locale
#else
  // Removes any value inherited from the caller's environment, so that the default is what gets
  // tested.
  unsetenv("QUARN_ANSI_CODE_PAGE");
  EXPECT_EQ(qp::ansi_code_page(), 1252u);
  setenv("QUARN_ANSI_CODE_PAGE", "932", 1);
  EXPECT_EQ(qp::ansi_code_page(), 932u);
  setenv("QUARN_ANSI_CODE_PAGE", "junk", 1);
  // Text that is not a number falls back to the default. Going from 932 back to 1252 also shows
  // that the variable is read again, not remembered from the first call.
  EXPECT_EQ(qp::ansi_code_page(), 1252u);
  unsetenv("QUARN_ANSI_CODE_PAGE");
#endif
}

TEST(Network, StartupGrantsVersionTwoAndServicesResolve) {
  EXPECT_TRUE(qp::network_stack_present());
  unsigned int granted = 0;
  ASSERT_EQ(qp::network_startup(2, 0, &granted), 0);
  // Only the major part of the granted version is reported.
  EXPECT_EQ(granted, 2u);
  // An unknown service gives port 0. The lookup stands between start-up and cleanup because
  // Winsock answers such calls only while it is started.
  EXPECT_EQ(qp::lookup_service_port("quarn-no-such-service", "tcp"), 0u);
  qp::network_cleanup();
}

}  // namespace
