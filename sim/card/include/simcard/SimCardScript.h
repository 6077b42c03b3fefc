// Script lines on the simulated cards of one bus, as sim-card-ctl sends them
// to the provider: input formats, reference lock, reports, DMA faults,
// temperatures, link status, frames, the settings the firmware keeps,
// stopped inputs, failing frame reads and unplugging. One answer line each,
// beginning with "OK" or "ERR".
#pragma once

#include <simcard/SimPciBus.h>

#include <mutex>
#include <string>

namespace simcard {

class SimCardScript
{
public:
    explicit SimCardScript(SimPciBus& bus) : m_bus(bus) {}

    // "[slot N] WORDS...": the card in slot N (default 0).
    std::string execute(const std::string& line);

private:
    SimPciBus& m_bus;
    std::mutex m_lock;
};

} // namespace simcard
