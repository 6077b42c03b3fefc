// The board's signal timing: system video format with its 1/1.001 flag and
// mode nibbles, the reference format and mode, the line length for phase
// shifts, the directions of the four SDI IO ports and the input check.
// Lives inside the system manager; the result parse thread delivers the
// check and IO port answers.
#pragma once

#include "CBaseMng.h"

#include <condition_variable>
#include <mutex>

namespace qtx60 {

class CSignalMng : public CBaseMng
{
public:
    CSignalMng(CCmdPkt* packets, CVmx214Base* board);
    ~CSignalMng() override = default;

    virtual uint32_t Prepare() { return 0; }
    virtual uint32_t SelectReference(uint32_t linkType, uint32_t linkRate);
    virtual uint32_t ShiftReference(int32_t lockRequest, int32_t phase, int32_t line, uint32_t extra1,
                                    uint32_t extra2, uint32_t extra3, uint32_t extra4);
    virtual uint32_t CheckInput(uint32_t* out);
    virtual uint32_t SetReferenceMode(uint32_t flag);
    virtual uint32_t SelectTimecode(uint32_t value);
    virtual uint32_t SetVideoPath(const uint32_t* value1, const uint32_t* value2, const uint32_t* value3, bool use1,
                                  bool use2, bool use3, uint32_t headerValue2, uint32_t headerValue1);
    virtual uint32_t Reserved(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
    virtual uint32_t GetPortDirection(uint32_t port);

    void SetDefaults();
    uint32_t SetSystemFormat(uint32_t format, uint32_t modeBits, uint32_t wideFlag, uint32_t reference);
    uint32_t SetLinkFormat(uint32_t linkType, uint32_t linkRate);
    // record: in/out format word (low 12 bits rewritten with the fraction).
    uint32_t ConfigIoPort(uint32_t* record, uint32_t direction, uint32_t port, uint32_t* out);
    void OnPortAnswer(uint32_t sub);
    uint32_t ConfigReference(uint32_t format, uint32_t lock);
    void OnCheckAnswer(uint32_t sub);

    // The format word handed to the other managers: index, 1/1.001 flag,
    // wide flag and high mode nibble in bytes 0 to 3.
    uint32_t FormatWord() const
    {
        return uint32_t(formatIndex) | uint32_t(fractional) << 8 | uint32_t(wide) << 16 | uint32_t(modeHigh) << 24;
    }

    int32_t lineLength = 2200;
    uint8_t formatIndex = 2;
    uint8_t fractional = 1;
    uint8_t wide = 0;
    uint8_t modeHigh = 0;
    uint8_t modeLow = 0;
    int32_t refFormat = 2;
    int32_t refMode = 0;
    int32_t checkLocked = 0, checkSignal = 0, checkBit16 = 0, checkBit24 = 0, checkBit28 = 0;
    int32_t detectedFormat = 255;
    int32_t checkLow = 255;
    int32_t portMode[2] = {};
    int32_t portDirection[4] = {};
    int32_t refLock = 0;

private:
    std::mutex m_checkLock;
    std::condition_variable m_checkCondition;
    bool m_checkDone = false;
    std::mutex m_ioLock;
    std::condition_variable m_portCondition[4];
    uint32_t m_portAnswer[4] = {};
};

} // namespace qtx60
