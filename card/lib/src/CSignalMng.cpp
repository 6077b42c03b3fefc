#include "CSignalMng.h"
#include "ManagerWaits.h"
#include "VideoFormats.h"

#include <chrono>

namespace qtx60 {

namespace {

struct LinkEntry
{
    uint32_t type;
    uint32_t rate;
    uint32_t code;
    int32_t length;
};

const LinkEntry kLinks[] = {
    {1, 1, 2, 2200}, {1, 2, 3, 2640}, {1, 3, 7, 2200}, {1, 4, 8, 2640}, {1, 5, 9, 2750}, {1, 6, 9, 2750},
    {1, 9, 6, 2750}, {1, 10, 6, 2750},
    {2, 1, 2, 2200}, {2, 2, 3, 2640}, {2, 3, 7, 2200}, {2, 4, 8, 2640}, {2, 5, 9, 2750}, {2, 6, 9, 2750},
    {3, 7, 10, 1650}, {3, 8, 11, 1980}, {3, 9, 14, 4125}, {3, 10, 14, 4125},
    {4, 2, 1, 1728}, {5, 1, 0, 1716}, {6, 2, 17, 1728}, {7, 1, 16, 1716},
};

const LinkEntry* findLink(uint32_t type, uint32_t rate)
{
    for (const auto& e : kLinks)
        if (e.type == type && e.rate == rate)
            return &e;
    return nullptr;
}

std::chrono::steady_clock::time_point deadlineAfter(uint32_t ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

CSignalMng::CSignalMng(CCmdPkt* packets, CVmx214Base* board) : CBaseMng(packets, board)
{
    SetDefaults();
}

void CSignalMng::SetDefaults()
{
    formatIndex = static_cast<uint8_t>(FormatRowOfCode(2));
    fractional = 1;
    wide = 0;
    lineLength = 2200;
    refFormat = 2;
    refMode = 0;
    refLock = 0;
    checkLocked = checkSignal = checkBit16 = checkBit24 = checkBit28 = 0;
    detectedFormat = 255;
    checkLow = 255;
    {
        std::lock_guard<std::mutex> lock(m_checkLock);
        m_checkDone = false;
    }
    std::lock_guard<std::mutex> lock(m_ioLock);
    for (int i = 0; i < 4; ++i) {
        portDirection[i] = 0;
        m_portAnswer[i] = 0;
    }
    portMode[0] = portMode[1] = 0;
}

uint32_t CSignalMng::SelectReference(uint32_t linkType, uint32_t linkRate)
{
    int32_t code = -1;
    if (linkType == 1 || linkType == 3) {
        if (const LinkEntry* e = findLink(linkType, linkRate))
            code = static_cast<int32_t>(e->code);
    } else if ((linkType == 4 || linkType == 6) && linkRate == 2) {
        code = 1;
    } else if ((linkType == 5 || linkType == 7) && linkRate == 1) {
        code = 0;
    }
    if (code < 0) {
        refFormat = 255;
        return kUnknownFormat;
    }
    int32_t systemCode = static_cast<int32_t>(FormatRow(formatIndex).code);
    if (refLock && code != systemCode) {
        refFormat = systemCode;
        return kReferenceIncompatible;
    }
    refFormat = code;
    return 0;
}

uint32_t CSignalMng::ShiftReference(int32_t lockRequest, int32_t phase, int32_t line, uint32_t extra1,
                                    uint32_t extra2, uint32_t extra3, uint32_t extra4)
{
    int32_t half = lineLength / 2;
    if (phase < -half - 10 || phase > half + 10)
        return kMngInvalidParameter;
    if (lockRequest >= 0)
        refLock = lockRequest;
    if (refMode == 5)
        phase -= 12;
    if (phase < -half) {
        phase += lineLength;
        line -= 1;
    } else if (phase >= half) {
        phase -= lineLength;
        line += 1;
    }
    if (line < -127 || line > 127)
        return kMngInvalidParameter;
    return m_packets->RefSft(static_cast<uint32_t>(phase), static_cast<uint32_t>(line), extra1, extra2, extra3,
                             extra4);
}

uint32_t CSignalMng::CheckInput(uint32_t* out)
{
    if (!out)
        return kMngInvalidParameter;
    *out = 255;
    struct Candidate
    {
        uint32_t code;
        uint32_t fractional;
    };
    const Candidate candidates[] = {{2, 1}, {3, 0}, {0, 1}};
    for (const auto& c : candidates) {
        auto deadline = deadlineAfter(Waits().checkMs);
        std::unique_lock<std::mutex> lock(m_checkLock);
        m_checkDone = false;
        uint32_t record[16] = {};
        record[0] = 64;
        record[1] = (uint32_t(static_cast<uint8_t>(m_board->GetIndex())) << 24) | 0x2007;
        record[2] = record[3] = 0xFFFFFFFF;
        record[5] = record[6] = record[7] = record[8] = c.code;
        record[10] = c.fractional;
        m_board->Log(3, 2, "Check  Sys=%02x", c.code);
        uint32_t sent = m_board->SetCommand(record, record + 4, 48);
        if (sent != 0)
            return sent;
        if (!m_checkCondition.wait_until(lock, deadline, [this] { return m_checkDone; }))
            return kMngNoAnswer;
        if (checkLocked) {
            *out = static_cast<uint32_t>(detectedFormat);
            return 0;
        }
        if (!checkSignal)
            return kMngNoSignal;
    }
    return kMngNotLocked;
}

void CSignalMng::OnCheckAnswer(uint32_t sub)
{
    std::lock_guard<std::mutex> lock(m_checkLock);
    checkLow = static_cast<int32_t>(sub & 0xFF);
    detectedFormat = static_cast<int32_t>((sub >> 8) & 0xFF);
    checkBit16 = (sub & 0x000F0000) != 0;
    checkSignal = (sub & 0x00F00000) != 0;
    checkBit24 = (sub & 0x0F000000) != 0;
    checkBit28 = sub > 0x0FFFFFFF;
    checkLocked = checkSignal && checkBit24;
    m_checkDone = true;
    m_checkCondition.notify_all();
}

uint32_t CSignalMng::SetReferenceMode(uint32_t flag)
{
    refMode = flag ? 4 : 0;
    return 0;
}

uint32_t CSignalMng::SelectTimecode(uint32_t value) { return m_packets->SelTc(value); }

uint32_t CSignalMng::SetVideoPath(const uint32_t* value1, const uint32_t* value2, const uint32_t* value3, bool use1,
                                  bool use2, bool use3, uint32_t headerValue2, uint32_t headerValue1)
{
    // A value marked as used must be there to read.
    use1 = use1 && value1;
    use2 = use2 && value2;
    use3 = use3 && value3;
    return m_packets->VPath(use1 ? *value1 : 0, use1, use2 ? *value2 : 0, use2, use3 ? *value3 : 0, use3,
                            headerValue2, headerValue1);
}

uint32_t CSignalMng::GetPortDirection(uint32_t port)
{
    return port < 4 ? static_cast<uint32_t>(portDirection[port]) : 0;
}

uint32_t CSignalMng::SetSystemFormat(uint32_t format, uint32_t modeBits, uint32_t wideFlag, uint32_t reference)
{
    uint32_t result = 0;
    int row = FormatRowOfCode(format & 0xFF);
    if (row < 0) {
        row = 2;
        result = kUnknownFormat;
    }
    formatIndex = static_cast<uint8_t>(row);
    const VideoFormatRow& r = FormatRow(row);
    if (reference == 255 || reference == 254) {
        refMode = reference == 255 ? 0 : 4;
        refFormat = static_cast<int32_t>(format);
    } else {
        int refRow = FormatRowOfCode(reference & 0xFF);
        if (refRow >= 0) {
            if (refLock && refRow != row)
                result = kReferenceIncompatible;
            refFormat = static_cast<int32_t>(reference);
            refMode = FormatRow(refRow).width > 720 ? 3 : 2;
        } else {
            refFormat = static_cast<int32_t>(format);
            refMode = 0;
            if (result == 0)
                result = kReferenceIncompatible;
        }
    }
    uint32_t nibble = modeBits & 0xF;
    if (result == 0 && nibble <= 1)
        fractional = static_cast<uint8_t>(nibble);
    else
        fractional = (r.rate == 25 || r.rate == 50) ? 0 : 1;
    wide = (r.width == 1920 && wideFlag) ? 1 : 0;
    if (r.width < 3840) {
        modeHigh = 0;
        modeLow = static_cast<uint8_t>((modeBits >> 8) & 0xF);
    } else {
        modeHigh = static_cast<uint8_t>((modeBits >> 12) & 0xF);
        modeLow = 0;
    }
    int32_t length = 2200;
    if (r.width == 1280)
        length = 1650;
    else if (r.code == 0 || r.code == 16)
        length = 1716;
    else if (r.code == 1 || r.code == 17)
        length = 1728;
    if (r.width > 720 && r.width <= 2048) {
        if (r.rate == 50)
            length = length * 6 / 5;
        else if (r.rate == 30 && r.width == 1280)
            length *= 2;
        else if (r.rate == 24)
            length = r.width == 1280 ? length * 5 / 2 : length * 5 / 4;
    }
    lineLength = length;
    return result;
}

uint32_t CSignalMng::SetLinkFormat(uint32_t linkType, uint32_t linkRate)
{
    const LinkEntry* e = findLink(linkType, linkRate);
    if (!e)
        return kUnknownFormat;
    lineLength = e->length;
    formatIndex = static_cast<uint8_t>(FormatRowOfCode(e->code));
    switch (linkRate) {
    case 2: case 4: case 5: case 8: case 9: fractional = 0; break;
    default: fractional = 1; break;
    }
    wide = linkType == 2 ? 1 : 0;
    return 0;
}

uint32_t CSignalMng::ConfigIoPort(uint32_t* record, uint32_t direction, uint32_t port, uint32_t* out)
{
    if (!record)
        return kMngInvalidParameter;
    uint32_t code = *record & 0xFF;
    uint32_t fraction = (*record >> 8) & 0xFF;
    int row = FormatRowOfCode(code);
    if (row < 0)
        return kUnknownPortFormat;
    if (fraction > 1) {
        uint8_t rate = FormatRow(row).rate;
        fraction = (rate == 25 || rate == 50) ? 0 : 1;
    }
    *record = (*record & ~0xFFFu) | fraction << 8 | code;
    if (direction < 1 || direction > 3 || port > 3)
        return kMngInvalidParameter;
    auto deadline = deadlineAfter(Waits().ioPortMs);
    std::unique_lock<std::mutex> lock(m_ioLock);
    m_portAnswer[port] = 0;
    uint32_t sent = m_packets->BbdIn(port, code, fraction, direction);
    if (sent != 0)
        return sent;
    if (!m_portCondition[port].wait_until(lock, deadline, [&] { return m_portAnswer[port] != 0; }))
        return kMngNoAnswer;
    uint32_t answer = m_portAnswer[port];
    lock.unlock();
    if ((answer & 0x3FFFFFF) == 0x3FFFFFF) {
        m_board->Log(1, 4, "IO[%d] TX FAILED", port);
        return kUnknownPortFormat;
    }
    portDirection[port] = static_cast<int32_t>(direction);
    if (out)
        *out = answer;
    m_board->Log(3, 4, "IO[%d] %x|%x|%02x|%02x|%02x", port, answer >> 28, (answer >> 24) & 3, (answer >> 16) & 0xFF,
                 (answer >> 8) & 0xFF, answer & 0xFF);
    return 0;
}

void CSignalMng::OnPortAnswer(uint32_t sub)
{
    if (sub >= 0x40000000)
        return;
    uint32_t port = sub >> 28;
    uint32_t state = (sub >> 26) & 3;
    if (state == 0)
        state = 15;
    std::lock_guard<std::mutex> lock(m_ioLock);
    m_portAnswer[port] = state << 28 | (sub & 0x3FFFFFF);
    m_portCondition[port].notify_all();
}

uint32_t CSignalMng::ConfigReference(uint32_t format, uint32_t lock)
{
    refFormat = static_cast<int32_t>(format & 0xFF);
    refMode = static_cast<int32_t>(lock);
    m_board->Log(3, 2, "RefCfg  fmt=%d lock=%d", refFormat, refMode);
    uint32_t packet[6] = {24, (uint32_t(static_cast<uint8_t>(m_board->GetIndex())) << 24) | 0x200C, 0xFFFFFFFF,
                          0xFFFFFFFF, format, lock};
    return m_board->SetCommand(packet, packet + 4, 8);
}

} // namespace qtx60
