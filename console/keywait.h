// keywait.h - waiting for a real key press on the console.
#ifndef HSUM_CONSOLE_KEYWAIT_H_
#define HSUM_CONSOLE_KEYWAIT_H_

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace hsum {

// Keys whose events never count as a key press: Ctrl, Shift, Alt, Caps Lock,
// Num Lock and Scroll Lock.
inline constexpr std::array<std::uint16_t, 6> IgnoredKeyCodes = {0x11, 0x10, 0x12,
                                                                 0x14, 0x90, 0x91};

// A key-down event of a key that is not in IgnoredKeyCodes.
bool IsRealKeyPress(const platform::TKeyEvent& event);

// True when a real key press is pending; events before it that are no key
// press are removed, the key press itself stays pending.
bool ConsoleKeyWaiting(platform::TConsoleInput& input);

// Waits for a real key press and returns its character (0 for keys without
// one). Returns 0 at once when the input cannot be read as a console (input
// redirected from a file or a pipe). Raises EConsoleError when waiting fails.
wchar_t ConsoleReadKey(platform::TConsoleInput& input);

// Discards the key presses typed ahead, then waits for a new one and returns
// its character, as ConsoleReadKey does.
wchar_t WaitForNewKeyPress(platform::TConsoleInput& input);

}  // namespace hsum

#endif  // HSUM_CONSOLE_KEYWAIT_H_
