// win32_console_test.cc - console bytes, standard output and the key input through the Win32 layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_testing.h"
#include "platform/win32/win32api.h"

namespace hsum::platform {
namespace {

// Puts a handle in place of a standard handle for the object's lifetime.
class TStdHandleSwap {
 public:
  TStdHandleSwap(DWORD which, HANDLE replacement) : Which(which), Saved(::GetStdHandle(which)) {
    ::SetStdHandle(Which, replacement);
  }
  ~TStdHandleSwap() { ::SetStdHandle(Which, Saved); }
  TStdHandleSwap(const TStdHandleSwap&) = delete;
  TStdHandleSwap& operator=(const TStdHandleSwap&) = delete;

 private:
  DWORD Which;
  HANDLE Saved;
};

HANDLE CreateFileForTest(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(ConsoleBytesTest, UsesTheOemCodePage) {
  EXPECT_EQ(ConsoleBytes(L""), "");
  EXPECT_EQ(ConsoleBytes(L"MD5: 0123\r\n"), "MD5: 0123\r\n");
  const UINT oem = ::GetOEMCP();
  if (oem != 437 && oem != 850) GTEST_SKIP() << "expectations are for code pages 437 and 850";
  // The same letters have other bytes in the ANSI code page (0xFC, 0xEF).
  EXPECT_EQ(ConsoleBytes(L"\u00fcn\u00ef.txt"), "\x81n\x8b.txt");
  EXPECT_EQ(ConsoleBytes(L"\u00c4"), "\x8e");
  EXPECT_EQ(ConsoleBytes(L"\u4e2d"), "?");
}

TEST(StandardOutputTest, WritesEveryByteToTheStandardHandles) {
  TScratchFolder folder;
  // More than one piece of what a console takes at once.
  std::string bytes(100000, 'x');
  for (std::size_t i = 0; i < bytes.size(); i += 79) bytes[i] = '\n';
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const std::wstring path = folder.At(which == STD_OUTPUT_HANDLE ? L"out.txt" : L"err.txt");
    const HANDLE file = CreateFileForTest(path, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
      TStdHandleSwap swap(which, file);
      if (which == STD_OUTPUT_HANDLE) {
        EXPECT_FALSE(StdoutIsTerminal());
        EXPECT_EQ(WriteStdout(bytes), wrOk);
        EXPECT_EQ(WriteStdout("end"), wrOk);
      } else {
        EXPECT_FALSE(StderrIsTerminal());
        EXPECT_TRUE(WriteStderr(bytes));
        EXPECT_TRUE(WriteStderr("end"));
      }
    }
    ::CloseHandle(file);
    EXPECT_EQ(folder.Read(which == STD_OUTPUT_HANDLE ? L"out.txt" : L"err.txt"), bytes + "end");
  }
}

TEST(StandardOutputTest, WritesFailWithoutAWritableHandle) {
  TScratchFolder folder;
  folder.Write(L"readonly.txt", "");
  const HANDLE readOnly =
      CreateFileForTest(folder.At(L"readonly.txt"), GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  for (const HANDLE handle : {readOnly, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    TStdHandleSwap out(STD_OUTPUT_HANDLE, handle);
    TStdHandleSwap err(STD_ERROR_HANDLE, handle);
    EXPECT_FALSE(StdoutIsTerminal());
    EXPECT_FALSE(StderrIsTerminal());
    EXPECT_EQ(WriteStdout("x"), wrFailed);
    EXPECT_FALSE(WriteStderr("x"));
  }
  ::CloseHandle(readOnly);
}

// With the standard input a file, nothing is a console event: the key wait
// must end instead of waiting for a key that never comes.
TEST(ConsoleInputTest, InputThatIsNoConsoleDeliversNoEvents) {
  TScratchFolder folder;
  folder.Write(L"keys.txt", "y\r\n");
  const HANDLE file = CreateFileForTest(folder.At(L"keys.txt"), GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    TStdHandleSwap swap(STD_INPUT_HANDLE, file);
    const std::unique_ptr<TConsoleInput> input = OpenConsoleInput();
    TKeyEvent event;
    EXPECT_FALSE(input->Peek(event));
    EXPECT_FALSE(input->Read(event));
    input->Yield();
    EXPECT_FALSE(event.IsKeyEvent);
  }
  ::CloseHandle(file);
}

TEST(ConsoleInputTest, WaitFailsWithoutAStandardInput) {
  TStdHandleSwap swap(STD_INPUT_HANDLE, nullptr);
  const std::unique_ptr<TConsoleInput> input = OpenConsoleInput();
  TKeyEvent event;
  EXPECT_FALSE(input->Wait());
  EXPECT_FALSE(input->Peek(event));
  EXPECT_FALSE(input->Read(event));
}

}  // namespace
}  // namespace hsum::platform
