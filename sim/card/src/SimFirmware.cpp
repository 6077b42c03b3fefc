#include <simcard/SimFirmware.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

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

SimFirmware::SimFirmware(uint16_t deviceId) : m_deviceId(deviceId), m_registers(kRegisterSpace, 0)
{
    for (auto& e : m_eeprom)
        e.assign(kEepromBytes, 0xFF);
}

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
    const bool qtx = m_deviceId == 0x90C0;
    p[4] = qtx ? 0x40 : 2;      // kind of board information
    p[8] = 0x01000101;          // selection bytes: all fitted
    // Configuration state (the backup image selected) and fan count.
    p[7] = 0x01000000u | uint32_t(m_fanCount) << 8 | (m_backupSelected ? 1u : 0u);
    if (!m_readFlash)
        return p;
    // What the flash holds: versions of the normal and backup blocks
    // (major, minor, build in bytes 3 to 1), the serial block's number
    // (most significant byte first).
    const uint32_t normalBlock = qtx ? 0x380000 : 0x3D00000, backupBlock = qtx ? 0x780000 : 0x1D00000;
    uint8_t normal[0x19] = {}, backup[3] = {}, serial[4] = {};
    m_readFlash(normalBlock, normal, sizeof normal);
    m_readFlash(backupBlock, backup, sizeof backup);
    m_readFlash(0x700000, serial, sizeof serial);
    auto versionWord = [](const uint8_t* v) { return uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8; };
    p[12] = versionWord(normal);
    p[13] = versionWord(backup);
    p[6] = uint32_t(serial[0]) << 24 | uint32_t(serial[1]) << 16 | uint32_t(serial[2]) << 8 | serial[3];
    if (!qtx)
        return p;
    // The normal block's individually-updated flags (0x10-0x18) in bytes
    // 0x20-0x28; erased flash (0xFF) counts as not updated.
    auto* bytes = reinterpret_cast<uint8_t*>(p.data());
    for (uint32_t k = 0; k <= 8; ++k)
        bytes[0x20 + k] = normal[0x10 + k] == 1 ? 1 : 0;
    p[20] = m_cfg4Version;
    p[35] = uint32_t(m_fpgaTemperature) << 8 | uint8_t(m_fpgaTemperature - 5);   // die, near chip
    p[36] = m_cpuTemperature;
    p[37] = m_boardId;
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
    auto last = std::find_if(m_lastPackets.begin(), m_lastPackets.end(), [&](const auto& c) { return c.first == code; });
    if (last == m_lastPackets.end())
        m_lastPackets.emplace_back(code, packet);
    else
        last->second = packet;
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
        m_portFormat[port] = static_cast<int>(format & 0xFF);
        if (word(24) == 2)
            m_outputEngaged[port] = true;
        // Input 0 set up as an input delivers frames from then on.
        if (port == 0 && word(24) == 1)
            m_inputOn = true;
        if (word(24) == 1)
            m_portInput[port] = true;
        uint32_t sub = port << 28 | (m_ioState & 3) << 26 | (format & 0xFF) << 16 | (word(24) & 0xFF) << 8 | 0x21;
        if (m_ioState == 0)
            sub = port << 28 | 0x3FFFFFF;
        answers.push_back(report(0x20, 0x44000001, sub));
        break;
    }
    case 0x2010: {
        // Buffer set-up: mask, width, height, sampling, option, layout.
        uint64_t w = word(20), h = word(24);
        uint32_t sampling = word(28);
        uint64_t bytes = sampling == 2 ? 4 * h * ((2 * w + 2) / 3) : sampling == 4 ? 4 * w * h : 2 * w * h;
        if (bytes >= 4096 && bytes < 0x10000000)
            m_frameBytes = static_cast<uint32_t>((bytes + 1023) / 1024 * 1024);
        break;
    }
    case 0x2011: {
        uint32_t mask = word(16) >> 8;
        for (int c = 0; c < 4; ++c)
            if (mask & (1u << c)) {
                m_outputOn[c] = word(20) != 0;
                // Switched off, an output still plays the frames it holds.
                if (!m_outputOn[c] && m_outputQueue[c].empty())
                    m_outputEngaged[c] = false;
            }
        break;
    }
    case 0x2012: {
        uint32_t mask = word(16);
        if (word(8) == 1 && word(20) == 0 && word(24) == 0) {
            // Flush: drop what the outputs hold and confirm.
            for (int c = 0; c < 4; ++c)
                if (mask & (0x100u << c))
                    m_outputQueue[c].clear();
            answers.push_back(report(0x20, 0x81000002, mask & 0xF00));
            break;
        }
        for (int c = 0; c < 4; ++c) {
            if ((mask & (0x100u << c)) && m_outputQueue[c].size() < 64)
                m_outputQueue[c].push_back({word(20), word(24)});
            // A stamped frame (end flag 2) is confirmed by the output's event.
            if ((mask & (0x100u << c)) && (word(28) & 0xFF) == 2)
                answers.push_back(report(0x20, 0x3000001, 0x20000u | uint32_t(c) << 8 | 1u));
        }
        break;
    }
    case 0x2013:
        m_inputOn = word(20) != 0;
        break;
    case 0x2070:
    case 0x2072: {
        // Command bytes come byte-swapped per word.
        uint32_t port = word(code == 0x2070 ? 44 : 32) & 3;
        uint8_t command[24] = {};
        for (uint32_t i = 0; i < 6; ++i) {
            uint32_t w = word(16 + 4 * i);
            uint32_t swapped = (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
            std::memcpy(command + 4 * i, &swapped, 4);
        }
        if (code == 0x2072) {
            m_cyclic[port] = true;
            break;
        }
        // A port wired to another: the bytes arrive there as sent.
        if (code == 0x2070 && m_rs422Loop[port] >= 0) {
            const uint32_t size = std::min<uint32_t>(word(40), 24);
            auto& queue = m_deckReplies[m_rs422Loop[port]];
            if (queue.size() < 64)
                queue.push_back({word(48), std::vector<uint8_t>(command, command + size)});
            break;
        }
        std::vector<uint8_t> reply;
        if (command[0] == 0x61 && command[1] == 0x20) {
            reply = {static_cast<uint8_t>(0x70 | m_deckStatus.size()), 0x20};
            reply.insert(reply.end(), m_deckStatus.begin(), m_deckStatus.end());
        } else {
            reply = {0x10, 0x01};
        }
        if (m_deckReplies[port].size() < 64)
            m_deckReplies[port].push_back({word(48), reply});
        break;
    }
    case 0x2071: {
        uint32_t port = word(16) & 3;
        if (!m_deckReplies[port].empty()) {
            DeckReply r = m_deckReplies[port].front();
            m_deckReplies[port].erase(m_deckReplies[port].begin());
            answers.push_back(rs422Record(13, port, r.id, r.bytes));
        }
        break;
    }
    case 0x2022: {
        // Channel configuration and status request: the port's status.
        uint32_t port = word(16) & 3;
        Packet status = record(128, 17, 0x20);
        auto* b = reinterpret_cast<uint8_t*>(status.data());
        b[17] = static_cast<uint8_t>(port);
        b[20] = 0x03;   // channels 0 and 1
        b[22] = 2;
        for (int ch = 0; ch < 2; ++ch) {
            b[24 + 8 * ch] = 0;   // enabled
            b[25 + 8 * ch] = static_cast<uint8_t>(0x10 + ch);
            b[28 + 8 * ch] = static_cast<uint8_t>(0x20 + ch);
        }
        answers.push_back(status);
        break;
    }
    case 0x2024: {
        // Audio output set-up or block: the port's output is confirmed.
        uint32_t port = word(16 + 68) & 3;
        answers.push_back(report(0x20, 0x81000002, 0x10000u << port));
        break;
    }
    case 0x2026: {
        // Video path: with the SDI word valid, byte p names port p's source.
        if (word(16) & 1)
            for (int p = 0; p < 4; ++p)
                if (uint8_t source = static_cast<uint8_t>(word(20) >> (8 * p)))
                    m_portSource[p] = source;
        // With the codec word valid, byte c names chip c's source.
        if (word(16) & 0x10)
            for (int c = 0; c < 4; ++c)
                if (uint8_t source = static_cast<uint8_t>(word(36) >> (8 * c)))
                    m_chipSource[c] = source;
        break;
    }
    case 0x2020:
        m_refPixels = static_cast<int32_t>(word(16));
        m_refLines = static_cast<int32_t>(word(20));
        break;
    case 0x2021: {
        PortSettings& ps = m_ports[word(20) & 3];
        ps.timecodeMode = word(16) & 0xF;
        ps.timecodeSource = (word(16) >> 4) & 0xF;
        ps.timecodeValue = word(24);
        break;
    }
    case 0x2023: {
        // The mode word carries the port in its high half.
        PortSettings& ps = m_ports[word(32) & 3];
        ps.audioGroups = word(20) & 0xFFFF;
        ps.audioMode = word(16);
        break;
    }
    case 0x2025: {
        // Ports, size code, flag, mode (bit 4: 4 bytes a pixel), scan, index.
        const uint32_t ports = word(16) & 0xF, index = word(36);
        for (int p = 0; p < 4; ++p)
            if ((ports & (1u << p)) && index <= 1) {
                m_ports[p].resize = true;
                m_ports[p].resizeIndex = index;
                m_ports[p].resizeWide = (word(28) & 0x10) != 0;
            }
        break;
    }
    case 0x2073:
        m_ports[word(16) & 3].rs422Select = word(20);
        break;
    case 0x104: {
        // Sequence set-up: coded width, height and bit rate.
        CodedSettings& c = m_coded[word(16) & 3];
        c.width = word(24);
        c.height = word(28);
        c.bitRate = word(32);
        break;
    }
    case 0x202:
        if (m_decodeRequests.size() < 64)
            m_decodeRequests.push_back({word(16), word(24), word(28)});
        break;
    case 0x204:
        // DecTerm: the chip has ended.
        answers.push_back(moveRecord(word(16), 0xFFFFFFFF, 0));
        break;
    case 0x106: {
        // EncBgn: the chip encodes from the next input frame on.
        // A start timecode holds the chip until the input frame that carries it.
        Encoder& e = m_encoders[word(16) & 3];
        e = Encoder{};
        e.running = true;
        e.startTc = word(12);
        break;
    }
    case 0x107: {
        // EncTerm: at an end timecode the frame carrying it is the last; with
        // a picture limit the limit-th picture; else the next picture.
        Encoder& e = m_encoders[word(16) & 3];
        if (!e.running)
            break;
        const uint32_t tc = word(12), limit = word(20);
        if (tc != 0xFFFFFFFF) {
            e.endTc = tc;
        } else if (limit != 0) {
            e.limit = limit;
        } else {
            // The end of the input: frames a data port was already handed
            // are still played into the chip, the last of them ends it.
            const uint8_t source = m_chipSource[word(16) & 3];
            const size_t held = source >= 0x30 && source <= 0x33 ? m_outputQueue[source - 0x30].size() : 0;
            if (held > 0)
                e.toGo = static_cast<uint32_t>(held);
            else
                e.ending = true;
        }
        break;
    }
    case 0x2061: {
        const uint32_t target = word(16), start = word(20);
        if (target == 0 || target == 1) {
            // An EEPROM read answers a whole reply block from the address.
            Packet data = record(24 + 232, 16, 0x20);
            data[5] = 232;
            auto* bytes = reinterpret_cast<uint8_t*>(data.data() + 6);
            for (uint32_t i = 0; i < 232; ++i)
                bytes[i] = m_eeprom[target][(start + i) % kEepromBytes];
            answers.push_back(data);
            break;
        }
        uint32_t count = std::min<uint32_t>(word(24), 232);
        Packet data = record(24 + ((count + 3) & ~3u), 16, 0x20);
        data[5] = count;
        auto* bytes = reinterpret_cast<uint8_t*>(data.data() + 6);
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = m_registers[(start + i) % kRegisterSpace];
        answers.push_back(data);
        break;
    }
    case 0x2060: {
        // EEPROM write: target, address, size, then the bytes.
        const uint32_t target = word(16), start = word(20), size = std::min<uint32_t>(word(24), 228);
        if (target > 1 || 28 + size > length)
            break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(packet.data()) + 28;
        for (uint32_t i = 0; i < size; ++i)
            m_eeprom[target][(start + i) % kEepromBytes] = bytes[i];
        break;
    }
    case 0x2028: {
        // Ancillary data slots: mode (port in the high half), number, DID,
        // SDID, two lines, horizontal flag.
        const uint32_t mode = word(16) & 0xFF, port = (word(16) >> 16) & 3, number = word(20);
        if (mode == 0x11 || mode == 0x12) {
            answers.push_back(metaRecord(port, mode - 0x11));
            break;
        }
        if (number >= 12)
            break;
        if (mode == 0) {
            m_meta[port][0][number] = MetaSlot{};
            m_meta[port][1][number] = MetaSlot{};
        } else if (mode == 1 || mode == 2) {
            MetaSlot& slot = m_meta[port][mode - 1][number];
            slot.used = true;
            slot.did = static_cast<uint8_t>(word(24));
            slot.sdid = static_cast<uint8_t>(word(28));
            slot.line1 = static_cast<uint16_t>(word(32));
            slot.line2 = static_cast<uint16_t>(word(36));
            slot.horizontal = word(40) ? 1 : 0;
        }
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

bool SimFirmware::mapRegion(int k, uint32_t& base, uint32_t& size) const
{
    if (m_memoryMap.size() < 192 || k < 0 || k >= 24)
        return false;
    std::memcpy(&base, m_memoryMap.data() + 8 * k, 4);
    std::memcpy(&size, m_memoryMap.data() + 8 * k + 4, 4);
    return base != 0xFFFFFFFF && size != 0xFFFFFFFF && size > 0;
}

uint32_t SimFirmware::timecodeOf(uint32_t frame)
{
    // Hours, minutes, seconds, frames at 30 frames a second, as BCD bytes.
    auto bcd = [](uint32_t v) { return ((v / 10) << 4) | (v % 10); };
    uint32_t f = frame % 30, s = frame / 30 % 60, m = frame / 1800 % 60, h = frame / 108000 % 24;
    return bcd(h) << 24 | bcd(m) << 16 | bcd(s) << 8 | bcd(f);
}

uint32_t SimFirmware::binaryTimecodeOf(uint32_t frame)
{
    return (frame / 108000 % 24) << 24 | (frame / 1800 % 60) << 16 | (frame / 30 % 60) << 8 | frame % 30;
}

void SimFirmware::patternFrame(uint32_t frame, uint8_t* bytes, size_t size)
{
    std::memset(bytes, static_cast<int>((frame * 37 + 11) & 0xFF), size);
    // A bright bar that moves with the frames across a 1080-line 4:2:2
    // picture, so that a viewer shows motion.
    constexpr size_t kLine = 1920 * 2, kBar = 64 * 2;
    if (size >= kLine * 1080) {
        const size_t x = (size_t(frame) * 32 * 2) % (kLine - kBar);
        for (size_t row = 0; row < 1080; ++row)
            std::memset(bytes + row * kLine + x, 0xEB, kBar);
    }
    uint32_t head[2] = {frame, timecodeOf(frame)};
    std::memcpy(bytes, head, std::min(size, sizeof head));
}

SimFirmware::Packet SimFirmware::rs422Record(uint32_t resultId, uint32_t port, uint32_t id,
                                             const std::vector<uint8_t>& bytes)
{
    Packet p = record(64, static_cast<uint8_t>(resultId), 0x20);
    // A reply (13) carries its bytes as big-endian words, first byte most
    // significant; a cyclic report (14) as they came, which the library's
    // cyclic ring turns into big-endian words itself.
    uint8_t plain[24] = {};
    std::memcpy(plain, bytes.data(), std::min<size_t>(bytes.size(), 24));
    for (int i = 0; i < 6; ++i) {
        const uint8_t* q = plain + 4 * i;
        p[4 + i] = resultId == 13 ? uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]
                                  : uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
    p[10] = static_cast<uint32_t>(bytes.size());
    p[11] = port;
    p[13] = id;
    return p;
}

void SimFirmware::setDeckStatus(const std::vector<uint8_t>& status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deckStatus = status;
}

std::vector<SimFirmware::Packet> SimFirmware::tick(CardMemory& memory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Packet> answers;
    for (uint32_t port = 0; port < 4; ++port)
        if (m_cyclic[port])
            answers.push_back(rs422Record(14, port, 0, {0x74, 0x04, 0x01, 0x23, 0x45, 0x67}));
    for (uint32_t& a : m_decodedAddress)
        a = 0;
    decodePictures(memory, answers);
    std::vector<uint8_t> looped, played;
    for (int c = 0; c < 4; ++c) {
        if (!(m_outputOn[c] || m_outputEngaged[c]) || m_outputQueue[c].empty())
            continue;
        QueuedFrame f = m_outputQueue[c].front();
        m_outputQueue[c].erase(m_outputQueue[c].begin());
        if (!m_outputOn[c] && m_outputQueue[c].empty())
            m_outputEngaged[c] = false;
        const bool readable = f.size <= 0x4000000 && f.address + uint64_t(f.size) <= memory.size();
        if (m_loopback[c] && readable) {
            looped.resize(f.size);
            memory.read(f.address, looped.data(), f.size);
        }
        // A chip fed by this data port encodes what it plays.
        const bool feedsChip = std::find(std::begin(m_chipSource), std::end(m_chipSource), 0x30 + c) !=
                               std::end(m_chipSource);
        if (feedsChip && readable) {
            played.resize(f.size);
            memory.read(f.address, played.data(), f.size);
            encodeFrame(memory, played, m_frames, answers, c);
        }
        answers.push_back(report(0x20, 0x81000002, 0x100u << c));
    }
    // Reports queued by the tests, and a warning for every input whose
    // detected format changed.
    for (int p = 0; p < 4; ++p) {
        if (m_inputFormat[p] == m_reportedFormat[p])
            continue;
        m_reportedFormat[p] = m_inputFormat[p];
        const bool present = m_inputFormat[p] >= 0;
        // Bit 7 of a format byte: whole-number rates (the 25/50 family here;
        // the others run at 1000/1001).
        auto flagged = [](int code) {
            static const int fifty[] = {1, 3, 5, 8, 11, 13, 17, 19, 21, 24, 35, 36, 37, 84, 85, 100, 101};
            for (int f : fifty)
                if (f == code)
                    return static_cast<uint32_t>(code) | 0x80u;
            return static_cast<uint32_t>(code) & 0x7Fu;
        };
        const uint32_t detected = present ? flagged(m_inputFormat[p]) : 0xFA;
        // Port, kind 1 (input), signal detected, lock condition, detected and
        // configured formats.
        const uint32_t sub = uint32_t(p) << 28 | 1u << 26 | (present ? 1u : 0u) << 24 |
                             (present ? 0x82u : 0u) << 16 | detected << 8 | detected;
        m_reports.push_back(report(0x20, 0x44000001, sub, kTagWarning));
    }
    answers.insert(answers.end(), m_reports.begin(), m_reports.end());
    m_reports.clear();

    // Input buffer 0 of the memory map: the QTX-60 keeps its twelve buffers
    // from region 12 on, the others buffer 0 at region 4.
    uint32_t base = 0, size = 0;
    uint32_t address = 0;
    bool framed = false;
    uint32_t n = m_frames;
    // An output counts from its set-up as an output until its transfers stop.
    bool engaged = false;
    for (int c = 0; c < 4; ++c)
        engaged = engaged || (m_loopback[c] && m_outputEngaged[c]);
    const bool nothingPlayed = m_loopOnly && engaged && looped.empty();
    const bool anyInput = m_inputOn || m_portInput[1] || m_portInput[2] || m_portInput[3];
    if (anyInput && !nothingPlayed && mapRegion(m_deviceId == 0x90C0 ? 12 : 4, base, size)) {
        uint32_t stride = (m_frameBytes + 0xFFFF) & ~0xFFFFu;
        uint32_t slots = stride ? size / stride : 0;
        if (slots != 0) {
            framed = true;
            n = m_frames++;
            address = base + (n % slots) * stride;
            std::vector<uint8_t> frame(m_frameBytes);
            if (!looped.empty())
                std::memcpy(frame.data(), looped.data(), std::min(looped.size(), frame.size()));
            else
                patternFrame(n, frame.data(), frame.size());
            memory.write(address, frame.data(), frame.size());
            writeAudioBlock(memory, n);
            // Every input that resizes gets its picture; inputs of the same
            // resized size share one.
            uint32_t sizes[4][3] = {};
            for (int p = 0; p < 4; ++p) {
                m_portResizedAddress[p] = 0;
                if (!m_ports[p].resize || (p != 0 && !m_portInput[p]))
                    continue;
                formatSizeOfResize(p, sizes[p][0], sizes[p][1], sizes[p][2]);
                for (int q = 0; q < p && !m_portResizedAddress[p]; ++q)
                    if (m_portResizedAddress[q] && std::equal(sizes[q], sizes[q] + 3, sizes[p]))
                        m_portResizedAddress[p] = m_portResizedAddress[q];
                if (!m_portResizedAddress[p])
                    m_portResizedAddress[p] = writeResized(memory, frame, p);
            }
            m_resizedAddress = m_portResizedAddress[0];
            const uint32_t resizedBytes = sizes[0][0] * sizes[0][1] * sizes[0][2];
            m_takenRange[0] = uint64_t(address) << 32 | m_frameBytes;
            m_takenRange[1] = uint64_t(m_resizedAddress) << 32 | (m_resizedAddress ? resizedBytes : 0);
            m_frameTaken = false;
            encodeFrame(memory, frame, n, answers);
        }
    }

    // Status area at the end of memory, one SDI-state and one frame-log
    // record every frame; header words big-endian, the frame address as the
    // library reads it.
    uint64_t area = memory.size() - 0x3000;
    const uint32_t seq = ++m_statusSequence;
    const uint32_t index = seq % 16;
    auto bigEndian = [](uint32_t v) {
        return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    };
    uint8_t rec[256] = {};
    uint32_t words[3] = {bigEndian(0x4C4F4700 | index), bigEndian(seq), bigEndian(timecodeOf(n))};
    std::memcpy(rec, words, sizeof words);
    const bool present = m_inputFormat[0] >= 0;
    rec[0x40] = rec[0x42] = present ? 1 : 0;   // signal present and locked
    if (framed)
        std::memcpy(rec + kFrameAddressOffset, &address, 4);
    memory.write(area + 0x1000 + 256 * index, rec, sizeof rec);
    uint8_t sdi[256] = {};
    // Word 8: the reference input locked (bits 4 and 5).
    uint32_t sdiWords[4] = {bigEndian(0x53444900 | index), bigEndian(seq), bigEndian(m_referenceLocked ? 0x30u : 0u), 0};
    std::memcpy(sdi, sdiWords, sizeof sdiWords);
    // Input port 0 has a new frame at this address (the receive checker's
    // present word of the port).
    // Every input set up as one, with a signal and not stopped, shows the
    // frame; an input told to fail its reads points outside the card's
    // memory, which the library refuses to transfer.
    for (int p = 0; framed && p < 4; ++p) {
        if ((p != 0 && !m_portInput[p]) || m_inputFormat[p] < 0 || m_portStopped[p])
            continue;
        uint32_t at = address;
        if (m_failReads[p] > 0) {
            --m_failReads[p];
            at = 0x7FFF0000u;
        }
        const uint32_t addressWord = bigEndian(at);
        std::memcpy(sdi + 32 + 4 * p, &addressWord, 4);
        // The port's byte of the input state word (+16, big-endian) carries
        // the frames of the frame's timecode: the only part of it the
        // library hands a receive stream of an SDI port.
        sdi[16 + 3 - p] = static_cast<uint8_t>(binaryTimecodeOf(n) & 0xFF);
        // The input's audio block: its address and size.
        const uint32_t blockWords[2] = {bigEndian(m_audioAddress), bigEndian(kAudioBlockBytes)};
        std::memcpy(sdi + 80 + 4 * p, &blockWords[0], 4);
        std::memcpy(sdi + 96 + 4 * p, &blockWords[1], 4);
        // The input's resized picture (the port's fourth word).
        if (m_portResizedAddress[p]) {
            const uint32_t resized = bigEndian(m_portResizedAddress[p]);
            std::memcpy(sdi + 64 + 4 * p, &resized, 4);
        }
    }
    // Pictures the decoder chips decoded this frame: their addresses (words
    // of channels 4 to 7) and a "frame present" byte per chip in word 20.
    uint32_t decodedFlags = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (m_decodedAddress[c]) {
            const uint32_t addressWord = bigEndian(m_decodedAddress[c]);
            std::memcpy(sdi + 48 + 4 * c, &addressWord, 4);
            decodedFlags |= 1u << (8 * c);
        }
    if (decodedFlags) {
        const uint32_t flagsWord = bigEndian(decodedFlags);
        std::memcpy(sdi + 20, &flagsWord, 4);
    }
    writeSdiEntries(sdi);
    memory.write(area + 0x2000 + 256 * index, sdi, sizeof sdi);
    if (framed) {
        uint8_t log[256] = {};
        char text[32];
        const uint32_t logSeq = ++m_logSequence;
        int length = std::snprintf(text, sizeof text, "frame %u\r\n", n);
        uint32_t logWords[4] = {0, bigEndian(logSeq), 0, bigEndian(static_cast<uint32_t>(length))};
        std::memcpy(log, logWords, sizeof logWords);
        std::memcpy(log + 16, text, static_cast<size_t>(length));
        memory.write(area + 256 * (logSeq % 16), log, sizeof log);
    }
    return answers;
}

void SimFirmware::writeSdiEntries(uint8_t* record) const
{
    // Temperatures, and one 16-byte entry per port from offset 124: SDI
    // state (1 locked signal, 2 no signal), chip state (1 idle, 2 encoding),
    // detected format, lock condition, configured format, chip value.
    record[108] = m_temperatureState;
    record[109] = m_fpgaTemperature;
    record[110] = m_cpuTemperature;
    for (int p = 0; p < 4; ++p) {
        uint8_t* e = record + 124 + 16 * p;
        const bool present = m_inputFormat[p] >= 0;
        e[0] = present ? 1 : 2;
        e[1] = m_encoders[p].running ? 2 : 1;
        e[5] = present ? static_cast<uint8_t>(m_inputFormat[p]) : 0xFA;
        e[8] = present ? 0x82 : 0;
        e[12] = present ? static_cast<uint8_t>(m_inputFormat[p]) : 0;
        e[10] = m_encoders[p].running ? 1 : 0;
    }
}

SimFirmware::Packet SimFirmware::metaRecord(uint32_t port, uint32_t set) const
{
    Packet data = record(24 + 232, 16, 0x20);
    data[5] = 232;
    auto* b = reinterpret_cast<uint8_t*>(data.data() + 6);
    b[0] = static_cast<uint8_t>(0x11 + set);
    uint32_t exist = 0;
    for (uint32_t j = 0; j < 12; ++j) {
        const MetaSlot& slot = m_meta[port & 3][set & 1][j];
        if (!slot.used)
            continue;
        exist |= 1u << j;
        uint8_t* e = b + 8 + 8 * j;
        e[0] = slot.horizontal;
        e[1] = slot.did;
        e[2] = slot.sdid;
        std::memcpy(e + 4, &slot.line1, 2);
        std::memcpy(e + 6, &slot.line2, 2);
    }
    std::memcpy(b + 4, &exist, 4);
    return data;
}

void SimFirmware::setInputRunning(int port, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_portStopped[port & 3] = !on;
}

void SimFirmware::failReads(int port, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failReads[port & 3] = frames;
}

void SimFirmware::setSecondTimecodePacket(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_secondTimecodePacket = on;
}

uint32_t SimFirmware::userBitsOf(uint32_t frame)
{
    // The frame count since start as a time of day: hours, minutes, seconds
    // and frames at 30 a second, BCD, in binary groups 8 down to 1.
    return timecodeOf(frame);
}

void SimFirmware::setInputFormat(int port, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputFormat[port & 3] = code < 0 ? -1 : code & 0xFF;
}

int SimFirmware::inputFormat(int port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputFormat[port & 3];
}

void SimFirmware::setTemperatures(uint8_t state, uint8_t fpga, uint8_t cpu)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_temperatureState = state;
    m_fpgaTemperature = fpga;
    m_cpuTemperature = cpu;
}

void SimFirmware::setFlashReader(FlashReader reader)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readFlash = std::move(reader);
}

void SimFirmware::setBoardId(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boardId = id;
}

void SimFirmware::setFanCount(uint8_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fanCount = count;
}

void SimFirmware::setBackupSelected(bool backup)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_backupSelected = backup;
}

void SimFirmware::setCfg4Version(uint32_t word)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cfg4Version = word;
}

void SimFirmware::queueReport(uint32_t tag, uint32_t code, uint32_t sub)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_reports.size() < 64)
        m_reports.push_back(report(0x20, code, sub, tag));
}

std::vector<uint8_t> SimFirmware::eeprom(uint32_t target) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eeprom[target & 1];
}

bool SimFirmware::chipArea(uint32_t chip, uint32_t& base, uint32_t& size) const
{
    // The chips' areas of the memory map, else the chip manager's defaults.
    const bool qtx = m_deviceId == 0x90C0;
    if (mapRegion(qtx ? 16 + static_cast<int>(chip) : static_cast<int>(chip), base, size))
        return true;
    static const uint32_t qtxStart[4] = {0x200000, 0x1580000, 0x2900000, 0x3C80000};
    static const uint32_t kvbStart[2] = {0x400000, 0x3000000};
    if (qtx) {
        base = qtxStart[chip & 3];
        size = 0x1380000;
        return true;
    }
    if (chip > 1)
        return false;
    base = kvbStart[chip];
    size = 0x2C00000;
    return true;
}

void SimFirmware::encodeFrame(CardMemory& memory, const std::vector<uint8_t>& frame, uint32_t n,
                              std::vector<Packet>& answers, int dataPort)
{
    for (uint32_t chip = 0; chip < 4; ++chip) {
        Encoder& e = m_encoders[chip];
        uint32_t base = 0, size = 0;
        const bool fedByData = m_chipSource[chip] >= 0x30 && m_chipSource[chip] <= 0x33;
        if (fedByData != (dataPort >= 0) || (fedByData && m_chipSource[chip] != 0x30 + dataPort))
            continue;
        if (!e.running || !chipArea(chip, base, size))
            continue;
        const uint32_t tc = binaryTimecodeOf(n) & 0x3F3F3F3F;
        if (e.startTc != 0xFFFFFFFF) {
            if ((e.startTc & 0x3F3F3F3F) != tc)
                continue;
            e.startTc = 0xFFFFFFFF;
        }
        if ((e.endTc != 0xFFFFFFFF && (e.endTc & 0x3F3F3F3F) == tc) || (e.limit != 0 && e.pictures + 1 >= e.limit) ||
            (e.toGo != 0 && --e.toGo == 0))
            e.ending = true;
        std::vector<uint8_t> picture = toyEncode(frame.data(), frame.size(), e.pictures);
        const uint32_t coded[3] = {m_coded[chip].width, m_coded[chip].height, m_coded[chip].bitRate};
        std::memcpy(picture.data() + 16, coded, sizeof coded);
        const uint32_t rounded = (static_cast<uint32_t>(picture.size()) + 1023) & ~1023u;
        if (rounded > size)
            continue;
        if (e.offset + rounded > size)
            e.offset = 0;
        const uint32_t address = base + e.offset;
        memory.write(address, picture.data(), picture.size());
        e.offset += rounded;
        const bool last = e.ending;
        // Encoder picture result: chip in byte 6, stream 0 in one piece.
        Packet r = record(128, 1, 0x01, static_cast<uint8_t>(chip));
        r[3] = e.pictures;
        r[6] = address;
        r[7] = static_cast<uint32_t>(picture.size());
        auto* b = reinterpret_cast<uint8_t*>(r.data());
        b[44] = 0x31;   // I picture, frame structure
        b[45] = last ? 1 : 0;
        r[13] = binaryTimecodeOf(n);
        answers.push_back(r);
        ++e.pictures;
        if (last)
            e.running = false;
    }
}

std::vector<uint8_t> SimFirmware::toyEncode(const uint8_t* frame, size_t size, uint32_t picture)
{
    std::vector<uint8_t> out(frame, frame + size);
    uint32_t sum = 0;
    for (uint8_t& byte : out) {
        sum += byte;
        byte ^= 0x5A;
    }
    const uint32_t header[4] = {0x43594F54, picture, static_cast<uint32_t>(size), sum};
    const auto* h = reinterpret_cast<const uint8_t*>(header);
    out.insert(out.begin(), h, h + sizeof header);
    out.insert(out.begin() + sizeof header, kToyHeaderBytes - sizeof header, 0);
    return out;
}

bool SimFirmware::toyDecode(const uint8_t* data, size_t size, std::vector<uint8_t>& frame)
{
    if (size < kToyHeaderBytes)
        return false;
    uint32_t header[4];
    std::memcpy(header, data, sizeof header);
    if (header[0] != 0x43594F54 || header[2] > size - kToyHeaderBytes)
        return false;
    frame.resize(header[2]);
    uint32_t sum = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = data[kToyHeaderBytes + i] ^ 0x5A;
        sum += frame[i];
    }
    return sum == header[3];
}

SimFirmware::Packet SimFirmware::moveRecord(uint32_t id, uint32_t address, uint32_t size)
{
    Packet r = record(180, 2, 0x02, static_cast<uint8_t>(id & 0xF));
    r[4] = id;
    r[6] = address;
    r[7] = size;
    return r;
}

void SimFirmware::decodePictures(CardMemory& memory, std::vector<Packet>& answers)
{
    // A chip decodes one picture a frame; its later requests wait, in order.
    std::vector<uint8_t> picture, frame;
    std::vector<DecodeRequest> later;
    bool busy[4] = {};
    for (const DecodeRequest& q : m_decodeRequests) {
        const uint32_t chip = q.id & 3;
        if (busy[chip]) {
            later.push_back(q);
            continue;
        }
        int port = -1;
        for (int p = 0; p < 4; ++p)
            if (m_portSource[p] == 0x20 + chip)
                port = p;
        uint32_t base = 0, size = 0;
        const int region = m_deviceId == 0x90C0 ? 20 + port : 12 + port;
        if (port >= 0 && q.size <= 0x4000000 && q.address + uint64_t(q.size) <= memory.size() &&
            mapRegion(region, base, size)) {
            picture.resize(q.size);
            memory.read(q.address, picture.data(), picture.size());
            const uint32_t stride = (m_frameBytes + 0xFFFF) & ~0xFFFFu;
            const uint32_t slots = stride ? size / stride : 0;
            if (slots && toyDecode(picture.data(), picture.size(), frame) && frame.size() <= stride) {
                const uint32_t address = base + (m_decodeSlot[chip]++ % slots) * stride;
                memory.write(address, frame.data(), frame.size());
                if (m_outputQueue[port].size() < 64)
                    m_outputQueue[port].push_back({address, static_cast<uint32_t>(frame.size())});
                m_decodedAddress[chip] = address;
                ++m_decoded[chip];
                busy[chip] = true;
            }
        }
        answers.push_back(moveRecord(q.id, q.address, q.size));
    }
    m_decodeRequests.swap(later);
}

uint32_t SimFirmware::decodedPictures(uint32_t chip) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return chip < 4 ? m_decoded[chip] : 0;
}

uint32_t SimFirmware::encodedPictures(uint32_t chip) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return chip < 4 ? m_encoders[chip].pictures : 0;
}

uint32_t SimFirmware::audioSamples(uint32_t frame)
{
    // 48 kHz at 29.97 frames a second.
    static const uint32_t sequence[5] = {1602, 1601, 1602, 1601, 1602};
    return sequence[frame % 5];
}

uint8_t SimFirmware::audioByte(uint32_t frame, uint32_t group, uint32_t index)
{
    return static_cast<uint8_t>(frame * 13 + group * 57 + index * 7);
}

std::vector<uint8_t> SimFirmware::timecodePacket(uint32_t frame)
{
    uint32_t tc = timecodeOf(frame);   // BCD hours, minutes, seconds, frames
    uint8_t digits[8] = {uint8_t(tc & 0xF), uint8_t((tc >> 4) & 0x3), uint8_t((tc >> 8) & 0xF),
                         uint8_t((tc >> 12) & 0x7), uint8_t((tc >> 16) & 0xF), uint8_t((tc >> 20) & 0x7),
                         uint8_t((tc >> 24) & 0xF), uint8_t((tc >> 28) & 0x3)};
    const uint32_t ub = userBitsOf(frame);
    std::vector<uint8_t> d(16, 0);
    for (int i = 0; i < 8; ++i) {
        d[2 * i] = static_cast<uint8_t>(digits[i] << 4);
        d[2 * i + 1] = static_cast<uint8_t>(((ub >> (4 * i)) & 0xF) << 4);   // binary group i + 1
    }
    return d;
}

void SimFirmware::writeAudioBlock(CardMemory& memory, uint32_t frame)
{
    // Sixteen blocks below the status area.
    uint64_t base = memory.size() - 0x3000 - 16ull * kAudioBlockBytes;
    base &= ~uint64_t(0xFFFF);
    uint32_t address = static_cast<uint32_t>(base + (frame % 16) * kAudioBlockBytes);
    std::vector<uint8_t> block(kAudioBlockBytes, 0);
    auto big16 = [&](size_t at, uint16_t v) {
        block[at] = static_cast<uint8_t>(v >> 8);
        block[at + 1] = static_cast<uint8_t>(v);
    };
    block[0] = 12;
    big16(4, 1);   // slot 0 holds the time code
    auto tc = timecodePacket(frame);
    block[8] = 0x60;
    block[9] = 0x60;
    block[10] = static_cast<uint8_t>(tc.size());
    block[11] = 1;
    big16(12, 9);
    std::memcpy(&block[256], tc.data(), tc.size());
    if (m_secondTimecodePacket) {
        // The same time code as a VITC packet in slot 1.
        big16(4, 3);
        block[16] = 0x60;
        block[17] = 0x60;
        block[18] = static_cast<uint8_t>(tc.size());
        block[19] = 1;
        big16(20, 9);
        std::memcpy(&block[512], tc.data(), tc.size());
    }
    // Slot 12: the second field's time code, the same with its field mark
    // (bit 7 of the seconds-tens byte).
    big16(6, 1);
    block[104] = 0x60;
    block[105] = 0x60;
    block[106] = static_cast<uint8_t>(tc.size());
    block[107] = 1;
    big16(108, 571);
    tc[6] |= 0x80;
    std::memcpy(&block[256 + 256 * 12], tc.data(), tc.size());
    uint32_t bytes = audioSamples(frame) * 3;
    block[16384] = 17;
    block[16386] = 4;
    big16(16388, 0xF);
    for (uint32_t g = 0; g < 4; ++g) {
        block[16392 + 4 * g] = static_cast<uint8_t>(g);
        big16(16392 + 4 * g + 2, static_cast<uint16_t>(bytes));
        for (uint32_t i = 0; i < bytes; ++i)
            block[16640 + 6144 * g + i] = audioByte(frame, g, i);
    }
    memory.write(address, block.data(), block.size());
    m_audioAddress = address;
}

uint32_t SimFirmware::audioBlockAddress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioAddress;
}

void SimFirmware::setLoopback(int output, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loopback[output & 3] = on;
}

void SimFirmware::noteHostRead(uint64_t address, uint64_t length)
{
    if (m_frameTaken)
        return;
    for (const auto& range : m_takenRange) {
        const uint64_t r = range.load();
        const uint64_t start = r >> 32, size = r & 0xFFFFFFFF;
        if (size && address < start + size && start < address + length)
            m_frameTaken = true;
    }
}

void SimFirmware::setLoopOnly(bool only)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loopOnly = only;
}

uint32_t SimFirmware::usedCount(int output) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_outputQueue[output & 3].size());
}

void SimFirmware::resetOutput(int output)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputQueue[output & 3].clear();
}

void SimFirmware::setRs422Loop(int a, int b)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (a < 0 || a > 3)
        return;
    if (m_rs422Loop[a] >= 0)
        m_rs422Loop[m_rs422Loop[a]] = -1;
    m_rs422Loop[a] = -1;
    if (b >= 0 && b <= 3 && b != a) {
        m_rs422Loop[a] = b;
        m_rs422Loop[b] = a;
    }
}

void SimFirmware::dropFrames(uint32_t n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames += n;
}

uint32_t SimFirmware::framesGenerated() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

uint32_t SimFirmware::frameBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frameBytes;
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

SimFirmware::Packet SimFirmware::lastPacket(uint32_t code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& c : m_lastPackets)
        if (c.first == code)
            return c.second;
    return {};
}

uint32_t SimFirmware::count(uint32_t code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& c : m_counts)
        if (c.first == code)
            return c.second;
    return 0;
}

namespace {

// Width and height of a format code of the card's table.
void formatSize(int code, uint32_t& width, uint32_t& height)
{
    width = 1920;
    height = 1080;
    if (code == 0 || code == 16) {
        width = 720;
        height = code == 0 ? 480 : 512;
    } else if (code == 1 || code == 17) {
        width = 720;
        height = code == 1 ? 576 : 608;
    } else if (code >= 10 && code <= 14) {
        width = 1280;
        height = 720;
    } else if ((code >= 18 && code <= 25) || (code >= 38 && code <= 43)) {
        width = 2048;
    } else if (code >= 64 && code <= 72) {
        width = 2048;
        height = 1556;
    } else if (code >= 80 && code <= 92) {
        width = 3840;
        height = 2160;
    } else if (code >= 96 && code <= 108) {
        width = 4096;
        height = 2160;
    }
}

} // namespace

void SimFirmware::resizeGeometry(int port, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    formatSizeOfResize(port, width, height, bytesPerPixel);
}

void SimFirmware::formatSizeOfResize(int port, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel) const
{
    const PortSettings& ps = m_ports[port & 3];
    width = height = 0;
    bytesPerPixel = ps.resizeWide ? 4 : 2;
    if (!ps.resize)
        return;
    uint32_t w = 0, h = 0;
    formatSize(m_portFormat[port & 3], w, h);
    // Half or a quarter of each side; standard definition one step less.
    const uint32_t shift = ps.resizeIndex + 1 - (w <= 720 ? 1 : 0);
    width = w >> shift;
    height = h >> shift;
}

std::vector<uint8_t> SimFirmware::decimate(const uint8_t* frame, size_t size, uint32_t sourceHeight, uint32_t width,
                                           uint32_t height, uint32_t bytesPerPixel)
{
    const size_t line = static_cast<size_t>(width) * bytesPerPixel;
    std::vector<uint8_t> out(line * height, 0);
    if (sourceHeight == 0 || height == 0 || line < 4)
        return out;
    const size_t sourceLine = size / sourceHeight;
    const size_t groups = line / 4, sourceGroups = sourceLine / 4;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = frame + static_cast<size_t>(y) * sourceHeight / height * sourceLine;
        uint8_t* to = out.data() + y * line;
        for (size_t g = 0; g < groups && sourceGroups; ++g)
            std::memcpy(to + 4 * g, from + 4 * (g * sourceGroups / groups), 4);
    }
    return out;
}

uint32_t SimFirmware::writeResized(CardMemory& memory, const std::vector<uint8_t>& frame, int port)
{
    uint32_t sourceWidth = 0, sourceHeight = 0, w = 0, h = 0, bpp = 0;
    formatSize(m_portFormat[port & 3], sourceWidth, sourceHeight);
    formatSizeOfResize(port, w, h, bpp);
    const std::vector<uint8_t> picture = decimate(frame.data(), frame.size(), sourceHeight, w, h, bpp);
    // Up to eight slots in the 32 MiB below the audio blocks, so a reader a
    // few frames behind still finds its picture.
    const uint64_t slot = (picture.size() + 0xFFFF) & ~uint64_t(0xFFFF);
    constexpr uint64_t kArea = 0x2000000;
    if (picture.empty() || slot > kArea)
        return 0;
    const uint64_t slots = std::min<uint64_t>(8, kArea / slot);
    uint64_t base = memory.size() - 0x3000 - 16ull * kAudioBlockBytes;
    base = (base & ~uint64_t(0xFFFF)) - kArea;
    const uint32_t address = static_cast<uint32_t>(base + (m_resizeSlot++ % slots) * slot);
    memory.write(address, picture.data(), picture.size());
    return address;
}

SimFirmware::PortSettings SimFirmware::portSettings(int port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ports[port & 3];
}

std::pair<int32_t, int32_t> SimFirmware::referencePhase() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_refPixels, m_refLines};
}

SimFirmware::CodedSettings SimFirmware::codedSettings(uint32_t chip) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_coded[chip & 3];
}

uint8_t SimFirmware::chipSource(uint32_t chip) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chipSource[chip & 3];
}

} // namespace simcard
