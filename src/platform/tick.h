// Millisecond clock and sleeping.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, 32 bits, wrapping like the system tick.
uint32_t TickCount();

// Moves TickCount by a fixed amount so tests can run close to the wrap.
void SetTickBiasForTesting(uint32_t bias);

void SleepMs(uint32_t milliseconds);

// Sleeps in small steps until the deadline, for periodic work that must not drift.
void SleepUntilTick(uint32_t tick);

}  // namespace platform
