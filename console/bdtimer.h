// bdtimer.h - TBdTimer, a millisecond tick timer with an interval.
#ifndef HSUM_CONSOLE_BDTIMER_H_
#define HSUM_CONSOLE_BDTIMER_H_

#include <cstdint>

namespace hsum {

// Where a timer reads the time: the system's wrapping millisecond tick count,
// or a clock that a test controls.
using TTickSource = std::uint32_t (*)();

// Remembers when it was started and an interval; ElapsedMs is the current
// tick count less StartTick, modulo 2^32. Running says whether it was ever
// started; nothing in hsum asks.
class TBdTimer {
 public:
  explicit TBdTimer(TTickSource tickSource = nullptr);

  void Start(std::int32_t interval);
  void Restart() { Start(Interval); }

  // The current tick count of the timer's clock.
  std::uint32_t CurrentTick() const { return TickSource(); }

  // The milliseconds since the last Start, modulo 2^32: a wrap of the tick
  // counter in between does not disturb it.
  std::uint32_t ElapsedMs() const { return CurrentTick() - StartTick; }

  std::uint32_t StartTick = 0;
  std::int32_t Interval = 0;
  bool Running = false;
  TTickSource TickSource;
};

}  // namespace hsum

#endif  // HSUM_CONSOLE_BDTIMER_H_
