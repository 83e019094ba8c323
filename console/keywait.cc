// keywait.cc - the console key wait.
#include "console/keywait.h"

#include <algorithm>

#include "console/errors.h"

namespace hsum {

// Filters console events down to real key presses. ConsoleKeyWaiting peeks, so the key press it
// finds stays queued, while ConsoleReadKey blocks in Wait and takes events out. WaitForNewKeyPress
// alternates the two until nothing is pending, then blocks for the next key.
bool IsRealKeyPress(const platform::TKeyEvent& event) {
  return event.IsKeyEvent && event.KeyDown &&
         std::find(IgnoredKeyCodes.begin(), IgnoredKeyCodes.end(), event.VirtualKeyCode) ==
             IgnoredKeyCodes.end();
}

bool ConsoleKeyWaiting(platform::TConsoleInput& input) {
  input.Yield();
  platform::TKeyEvent event;
  while (input.Peek(event)) {
    if (IsRealKeyPress(event)) return true;
    // Without this exit, a failing Read could leave Peek showing the same event forever.
    if (!input.Read(event)) return false;
  }
  return false;
}

wchar_t ConsoleReadKey(platform::TConsoleInput& input) {
  for (;;) {
    if (!input.Wait()) throw EConsoleError(L"Invalid handle for console input");
    platform::TKeyEvent event;
    if (!input.Read(event)) return 0;
    if (IsRealKeyPress(event)) return event.UnicodeChar;
  }
}

wchar_t WaitForNewKeyPress(platform::TConsoleInput& input) {
  while (ConsoleKeyWaiting(input)) ConsoleReadKey(input);
  return ConsoleReadKey(input);
}

}  // namespace hsum
