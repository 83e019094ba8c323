// keywait_test.cc - tests of the key wait on a scripted console input.
#include "console/keywait.h"

#include <gtest/gtest.h>

#include <deque>

#include "console/errors.h"

namespace hsum {
namespace {

using platform::TKeyEvent;

// Drives the key wait through a scripted console instead of a keyboard. Pending holds the events
// already queued, and Later the keys that arrive only when Wait finds Pending empty. ReadWorks and
// WaitWorks make those calls fail, and what is left in Pending shows what was consumed.
TKeyEvent Key(std::uint16_t code, wchar_t character, bool down = true) {
  return TKeyEvent{true, down, code, character};
}

class TScriptedInput : public platform::TConsoleInput {
 public:
  bool Peek(TKeyEvent& event) override {
    if (Pending.empty()) return false;
    event = Pending.front();
    return true;
  }
  bool Read(TKeyEvent& event) override {
    if (Pending.empty()) return false;
    event = Pending.front();
    Pending.pop_front();
    // The event is filled in and removed even when ReadWorks is false, so a caller must go by the
    // result.
    return ReadWorks;
  }
  // The user presses the keys of Later only once the program waits.
  bool Wait() override {
    if (Pending.empty()) Pending.swap(Later);
    // With both queues empty this fails, so waiting for a key that was not scripted ends in
    // EConsoleError instead of hanging.
    return WaitWorks && !Pending.empty();
  }
  void Yield() override {}

  std::deque<TKeyEvent> Pending;
  std::deque<TKeyEvent> Later;
  bool ReadWorks = true;
  bool WaitWorks = true;
};

TEST(ConsoleKeyTest, OnlyARealKeyPressCounts) {
  TScriptedInput input;
  input.Pending = {TKeyEvent{},           Key(0x10, 0),   Key(0x11, 0), Key(0x12, 0),
                   Key(0x14, 0),          Key(0x90, 0),   Key(0x91, 0), Key(0x41, L'a', false),
                   Key(0x41, L'a', true), Key(0x42, L'b')};
  EXPECT_TRUE(ConsoleKeyWaiting(input));
  ASSERT_EQ(input.Pending.size(), 2u);  // everything before the key press is gone
  EXPECT_EQ(ConsoleReadKey(input), L'a');
  EXPECT_EQ(ConsoleReadKey(input), L'b');
  EXPECT_FALSE(ConsoleKeyWaiting(input));
}

TEST(ConsoleKeyTest, KeysTypedAheadDoNotEndTheWait) {
  TScriptedInput input;
  input.Pending = {Key(0x41, L'a'), Key(0x0D, L'\r'), Key(0x10, 0)};
  input.Later = {Key(0x10, 0), Key(0x20, L' ')};
  // The queued "a" and Enter are dropped, as are both 0x10 (Shift) events, so the blank from Later
  // is the first new key.
  EXPECT_EQ(WaitForNewKeyPress(input), L' ');
  EXPECT_TRUE(input.Pending.empty());
}

TEST(ConsoleKeyTest, InputThatIsNoConsoleEndsTheWaitAtOnce) {
  TScriptedInput input;
  input.Pending = {Key(0x41, L'a')};
  input.ReadWorks = false;
  EXPECT_EQ(ConsoleReadKey(input), 0);
}

TEST(ConsoleKeyTest, FailedWaitIsAnError) {
  TScriptedInput input;
  input.WaitWorks = false;
  EXPECT_THROW(ConsoleReadKey(input), EConsoleError);
}

}  // namespace
}  // namespace hsum
