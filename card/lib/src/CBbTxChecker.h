// Transmit checker: once per frame tells the callers which transmit channels
// (8 to 11) need feeding.
#pragma once

#include "CFrmLogChecker.h"

#include <memory>

namespace qtx60 {

using ChannelCallback = void (*)(uint32_t userValue);

class CBbTxChecker : public CFrmLogChecker
{
public:
    static constexpr uint32_t kSlot = 0;
    static constexpr int kFirstChannel = 8;
    static constexpr int kChannels = 4;

    CBbTxChecker(IVmx214Ctrl* ctrl, CFSyncMng* sync, uint32_t variant = 3);
    // The thread is stopped while the watches it reads still exist.
    ~CBbTxChecker() override;

    // A null callback removes the entry; channels outside 8 to 11 are ignored.
    void SetWatch(int channel, int set, ChannelCallback callback, uint32_t userValue, uint32_t threshold);
    int CountWatches();
    uint32_t Variant() const { return m_variant; }

protected:
    struct Watch
    {
        ChannelCallback callback = nullptr;
        uint32_t userValue = 0;
        uint32_t threshold = 0;
    };
    void CheckFrame(const uint8_t* stateRecord, const uint8_t* frameLogRecord, uint32_t remaining) override;

    std::mutex m_watchLock;
    Watch m_watches[2][kChannels];

private:
    uint32_t m_variant;
};

// Every registered callback is called for every frame, without a threshold.
class CBbTxCheckerQtx60 : public CBbTxChecker
{
public:
    CBbTxCheckerQtx60(IVmx214Ctrl* ctrl, CFSyncMng* sync) : CBbTxChecker(ctrl, sync, 4) {}

protected:
    void CheckFrame(const uint8_t* stateRecord, const uint8_t* frameLogRecord, uint32_t remaining) override;
};

// Boards whose transmit channels are fed without a frame check.
class CBbTxCheckerJrt : public CBbTxChecker
{
public:
    using CBbTxChecker::CBbTxChecker;

protected:
    void CheckFrame(const uint8_t*, const uint8_t*, uint32_t) override {}
};

class CBbTxCheckerLnc : public CBbTxChecker
{
public:
    using CBbTxChecker::CBbTxChecker;

protected:
    void CheckFrame(const uint8_t*, const uint8_t*, uint32_t) override {}
};

// The variant that reads the records of the board with this id.
std::unique_ptr<CBbTxChecker> CreateTxChecker(uint32_t boardId, IVmx214Ctrl* ctrl, CFSyncMng* sync);

} // namespace qtx60
