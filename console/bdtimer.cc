// bdtimer.cc - the millisecond tick timer.
#include "console/bdtimer.h"

#include "platform/platform.h"

namespace hsum {

TBdTimer::TBdTimer(TTickSource tickSource)
    : TickSource(tickSource != nullptr ? tickSource : &platform::TickCount) {
  // Takes a first tick, so ElapsedMs counts from construction until a caller starts the timer.
  Start(0);
  // Start has just set it.
  Running = false;
}

void TBdTimer::Start(std::int32_t interval) {
  StartTick = TickSource();
  Interval = interval;
  Running = true;
}

}  // namespace hsum
