#include "CBbTxChecker.h"

#include <cstring>

namespace qtx60 {

CBbTxChecker::CBbTxChecker(IVmx214Ctrl* ctrl, CFSyncMng* sync, uint32_t variant)
    : CFrmLogChecker(ctrl, sync, kSlot), m_variant(variant)
{
}

CBbTxChecker::~CBbTxChecker()
{
    Stop();
}

void CBbTxChecker::SetWatch(int channel, int set, ChannelCallback callback, uint32_t userValue, uint32_t threshold)
{
    const int k = channel - kFirstChannel;
    if (k < 0 || k >= kChannels || set < 0 || set > 1)
        return;
    std::lock_guard<std::mutex> lock(m_watchLock);
    Watch& w = m_watches[set][k];
    w = callback ? Watch{callback, userValue, threshold} : Watch{};
}

int CBbTxChecker::CountWatches()
{
    std::lock_guard<std::mutex> lock(m_watchLock);
    int n = 0;
    for (auto& set : m_watches)
        for (auto& w : set)
            n += w.callback != nullptr;
    return n;
}

void CBbTxChecker::CheckFrame(const uint8_t* state, const uint8_t*, uint32_t remaining)
{
    // Older entries of a round describe channel levels already superseded.
    if (remaining > 1)
        return;
    uint32_t readings0 = 0;
    std::memcpy(&readings0, state + 152, 4);
    const uint32_t reading1 = state[121];
    std::lock_guard<std::mutex> lock(m_watchLock);
    for (int k = 0; k < kChannels; ++k) {
        const Watch& w = m_watches[0][k];
        if (w.callback && ((readings0 >> (8 * k)) & 0xFF) < w.threshold)
            w.callback(w.userValue);
    }
    for (int k = 0; k < kChannels; ++k) {
        const Watch& w = m_watches[1][k];
        if (w.callback && reading1 < w.threshold)
            w.callback(w.userValue);
    }
}

void CBbTxCheckerQtx60::CheckFrame(const uint8_t*, const uint8_t*, uint32_t)
{
    std::lock_guard<std::mutex> lock(m_watchLock);
    for (auto& set : m_watches)
        for (auto& w : set)
            if (w.callback)
                w.callback(w.userValue);
}

std::unique_ptr<CBbTxChecker> CreateTxChecker(uint32_t boardId, IVmx214Ctrl* ctrl, CFSyncMng* sync)
{
    if (boardId == 0x90C0)
        return std::make_unique<CBbTxCheckerQtx60>(ctrl, sync);
    if (boardId >= 0x7501 && boardId <= 0x7503)
        return std::make_unique<CBbTxCheckerJrt>(ctrl, sync);
    if (boardId == 0x7500)
        return std::make_unique<CBbTxCheckerLnc>(ctrl, sync);
    return std::make_unique<CBbTxChecker>(ctrl, sync);
}

} // namespace qtx60
