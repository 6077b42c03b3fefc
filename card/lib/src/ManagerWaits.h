// The fixed waits of the managers for firmware answers. Tests shorten them
// to provoke time-outs; the defaults are the firmware's answer times.
#pragma once

#include <cstdint>

namespace qtx60 {

struct ManagerWaits
{
    uint32_t initMs = 4000;       // initialisation, module boot, version
    uint32_t checkMs = 3000;      // codec DRAM check, each input check
    uint32_t readMs = 1000;       // EEPROM and register reads
    uint32_t ioPortMs = 300;      // IO port set-up
    uint32_t outputMs = 100;      // output confirmations
    uint32_t rs422Ms = 50;        // RS-422 reply
};

// Process-wide; set before boards are opened.
ManagerWaits& Waits();

} // namespace qtx60
