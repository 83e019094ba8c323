// test_files.h - small file and path helpers shared by the tests.
#ifndef HSUM_TESTS_TEST_FILES_H_
#define HSUM_TESTS_TEST_FILES_H_

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace hsum::testing_support {

// RFC 1321's test suite: each message and its MD5 sum.
inline constexpr std::pair<const char*, const char*> Rfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of the test's own under the temporary folder, named name and a
// random number: test runs of several builds share the temporary folder.
inline std::filesystem::path OwnTempFolder(const std::string& name) {
  return std::filesystem::path(testing::TempDir()) /
         (name + "-" + std::to_string(std::random_device()()));
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An absolute path of the platform written the POSIX way: "/d/a.txt" stays on
// POSIX and becomes "C:\d\a.txt" on Windows.
inline std::wstring NativePath(std::wstring posixPath) {
  if constexpr (!platform::IsWindows) return posixPath;
  for (wchar_t& c : posixPath) {
    if (c == L'/') c = L'\\';
  }
  return L"C:" + posixPath;
}

// The bytes this process has read or written so far by the system's own
// count ("rchar:" or "wchar:" of /proc/self/io); -1 where there is no such
// count. A Windows build gets -1 even under Wine, whose own process's count
// holds Wine's reads and writes too.
inline long long ProcessIoCount(const std::string& field) {
  if constexpr (platform::IsWindows) return -1;
  std::ifstream io("/proc/self/io");
  for (std::string name; io >> name;) {
    long long value = 0;
    io >> value;
    if (name == field + ":") return value;
  }
  return -1;
}

}  // namespace hsum::testing_support

#endif  // HSUM_TESTS_TEST_FILES_H_
