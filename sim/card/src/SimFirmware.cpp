#include <simcard/SimFirmware.h>

#include <algorithm>
#include <cstring>

namespace simcard {

namespace {

// Result record header: length, then result id, class and report id bytes.
SimFirmware::Packet record(uint32_t lengthBytes, uint8_t id, uint8_t cls, uint8_t reportId = 0)
{
    SimFirmware::Packet p(lengthBytes / 4, 0);
    p[0] = lengthBytes;
    // Client byte 0xFF: every client of the card gets the result.
    p[1] = uint32_t(id) | uint32_t(cls) << 8 | uint32_t(reportId) << 16 | 0xFF000000u;
    return p;
}

constexpr uint32_t kRegisterSpace = 0x10000;

} // namespace

SimFirmware::SimFirmware(uint16_t deviceId) : m_deviceId(deviceId), m_registers(kRegisterSpace, 0) {}

SimFirmware::Packet SimFirmware::report(uint32_t reportId, uint32_t code, uint32_t sub, uint32_t tag)
{
    Packet p = record(128, 4, 0x20, static_cast<uint8_t>(reportId));
    p[4] = code;
    p[5] = sub;
    p[31] = tag;
    return p;
}

SimFirmware::Packet SimFirmware::systemInformation() const
{
    Packet p = record(0xB0, 2, 0x20);
    // Firmware and hardware versions, as words the library places into its
    // version record.
    for (uint32_t i = 4; i < p.size(); ++i)
        p[i] = 0x01000000u | (i << 8) | m_deviceId % 0x100;
    p[4] = m_deviceId == 0x90C0 ? 0x40 : 2;   // kind of board information
    p[8] = 0x01000101;                           // selection bytes: all fitted
    return p;
}

std::vector<SimFirmware::Packet> SimFirmware::command(const Packet& packet)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (packet.size() < 4)
        return {};
    uint32_t code = packet[1] & 0xFFFF;
    auto it = std::find_if(m_counts.begin(), m_counts.end(), [&](const auto& c) { return c.first == code; });
    if (it == m_counts.end())
        m_counts.emplace_back(code, 1);
    else
        ++it->second;
    uint32_t length = std::min<uint32_t>(packet[0], static_cast<uint32_t>(packet.size() * 4));
    auto word = [&](uint32_t offset) -> uint32_t { return offset + 4 <= length ? packet[offset / 4] : 0; };
    std::vector<Packet> answers;
    switch (code) {
    case 0x2002: {
        m_initRecord = packet;
        Packet done = record(32, 3, 0x20);
        done[4] = 1;
        done[5] = m_referenceLocked ? 0x2000000 : 0;
        answers.push_back(done);
        break;
    }
    case 0x2004:
        answers.push_back(systemInformation());
        break;
    case 0x2005:
        if (length >= 16 + 192) {
            m_memoryMap.resize(192);
            std::memcpy(m_memoryMap.data(), packet.data() + 4, 192);
        }
        break;
    case 0x2007:
        answers.push_back(report(8, 0x84000001, m_inputSignal));
        break;
    case 0x200B: {
        uint32_t mode = word(16);
        if (mode == 0 || (mode & 0xF0))
            answers.push_back(report(0x20, 0x81000001, m_dramFault));
        break;
    }
    case 0x200C:
        m_reference = {word(16), word(20)};
        break;
    case 0x2027: {
        uint32_t format = word(16), port = word(28) & 3;
        uint32_t sub = port << 28 | (m_ioState & 3) << 26 | (format & 0xFF) << 16 | (word(24) & 0xFF) << 8 | 0x21;
        if (m_ioState == 0)
            sub = port << 28 | 0x3FFFFFF;
        answers.push_back(report(0x20, 0x44000001, sub));
        break;
    }
    case 0x2061: {
        uint32_t start = word(20), count = std::min<uint32_t>(word(24), 232);
        Packet data = record(24 + ((count + 3) & ~3u), 16, 0x20);
        data[5] = count;
        auto* bytes = reinterpret_cast<uint8_t*>(data.data() + 6);
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = m_registers[(start + i) % kRegisterSpace];
        answers.push_back(data);
        break;
    }
    default:
        break;
    }
    answers.erase(std::remove_if(answers.begin(), answers.end(),
                                 [&](const Packet&) {
                                     return std::find(m_silent.begin(), m_silent.end(), code) != m_silent.end();
                                 }),
                  answers.end());
    return answers;
}

void SimFirmware::setInputSignal(uint32_t checkWord)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputSignal = checkWord;
}

void SimFirmware::setReferenceLocked(bool locked)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_referenceLocked = locked;
}

void SimFirmware::setDramFault(uint32_t fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dramFault = fault;
}

void SimFirmware::setIoPortState(uint32_t state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ioState = state;
}

void SimFirmware::setRegisterBytes(uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < bytes.size(); ++i)
        m_registers[(address + i) % kRegisterSpace] = bytes[i];
}

void SimFirmware::setSilent(uint32_t code, bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent.erase(std::remove(m_silent.begin(), m_silent.end(), code), m_silent.end());
    if (silent)
        m_silent.push_back(code);
}

std::vector<uint8_t> SimFirmware::memoryMap() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memoryMap;
}

std::vector<uint32_t> SimFirmware::initRecord() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initRecord;
}

std::vector<uint32_t> SimFirmware::reference() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reference;
}

uint32_t SimFirmware::count(uint32_t code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& c : m_counts)
        if (c.first == code)
            return c.second;
    return 0;
}

} // namespace simcard
