// A simulated panel plugged for the test, and the panel record that names it.
#pragma once

#include "SimPanel.h"
#include "TpxRediViroruz.h"
#include "platform/WaitScale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

inline PanelDeviceInfo panelRecord(const std::string& path)
{
    PanelDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    info.seen = 1;
    char16_t units[kPanelPathUnits] = {};
    for (size_t i = 0; i < path.size() && i + 1 < size_t(kPanelPathUnits); ++i)
        units[i] = char16_t(static_cast<unsigned char>(path[i]));
    std::memcpy(reinterpret_cast<BYTE*>(&info) + 1, units, sizeof units);
    return info;
}

// Polls cond every millisecond for at most ms.
inline bool eventually(const std::function<bool()>& cond, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// Bytes of the last request that carried the given command code, from the
// command byte on (the sequence number left out).
inline std::vector<BYTE> lastRequest(const simpanel::SimPanel& panel, BYTE code)
{
    const auto log = panel.bulkLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->bytes.size() >= 6 && it->bytes[4] == code)
            return std::vector<BYTE>(it->bytes.begin() + 4, it->bytes.end());
    return {};
}
