// A board control object on a simulated card with its firmware running, the
// board base recording the command blocks it sends.
#pragma once

#include "CSystemMng.h"
#include "CVmx214Ctrl.h"
#include "LibraryRig.h"
#include "ManagerWaits.h"

#include <simcard/SimFirmware.h>

namespace libtest {

class TestCtrl : public qtx60::CVmx214Ctrl
{
public:
    uint32_t CreateBoardBase() override
    {
        if (!m_base)
            m_base = board = new RecordingBoard();
        return 0;
    }
    RecordingBoard* board = nullptr;
};

// Manager waits shortened for one test and restored after it.
struct ShortWaits
{
    qtx60::ManagerWaits saved = qtx60::Waits();
    explicit ShortWaits(uint32_t ms)
    {
        auto& w = qtx60::Waits();
        w.initMs = w.checkMs = w.readMs = w.ioPortMs = w.outputMs = w.rs422Ms = ms;
    }
    ~ShortWaits() { qtx60::Waits() = saved; }
};

struct BoardRig
{
    explicit BoardRig(uint16_t id = 0x90C0) : rig(id), firmware(rig.card->startFirmware()), ctrl(new TestCtrl) {}
    ~BoardRig() { ctrl->Release(); }

    uint32_t initialise() { return ctrl->Initialise(0, LogLines::sink, &log, 4, ~0u); }
    qtx60::CSystemMng& system() { return *ctrl->System(); }

    cardtest::CardRig rig;
    simcard::SimFirmware& firmware;
    LogLines log;
    TestCtrl* ctrl;
};

inline uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

} // namespace libtest
