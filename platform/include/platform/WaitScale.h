// One factor for the fixed waits of device code (10 s report waits, 1 s bulk
// waits, detection periods), so tests and simulations need not sit through
// them. Taken from KUVO_WAIT_SCALE when set (a positive number), else 1.
#pragma once

#include <cstdint>

namespace platform {

double WaitScale();
void SetWaitScale(double factor);
// ms times the factor, at least 1 when ms is not 0; INFINITE stays so.
uint32_t ScaledWait(uint32_t ms);

} // namespace platform
