#include <simcard/SimCardScript.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

namespace simcard {

namespace {

// A number in any base (0x hexadecimal, leading 0 octal); false when the
// word is not all digits.
bool number(const std::string& word, long long& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    out = std::strtoll(word.c_str(), &end, 0);
    return end && *end == '\0';
}

const char* kUsage =
    "ERR usage: [slot N] input FORMAT|none [port P] | ref lock|unlock | report erro|warn|rslt CODE SUB | "
    "dma fail|corrupt N | temperature STATE FPGA CPU | link WORD | frames N | clock FPS [paced MS] | loop OUTPUT on|off|only | drop N | rs422loop A B|off | "
    "settings [PORT] | stop P | start P | rxfail N [port P] | unplug";

const char* kMaintenanceUsage =
    "ERR usage: flash fail ADDRESS|off | memory fault ADDRESS|off | dram codec SUB | board id N | board fan N | "
    "board select normal|backup | board serial-write on|off | board cfg4 WORD";

// The lines of the flash, memory and version-record faults and settings;
// empty when the verb is none of them.
std::string maintenanceLine(SimCard& card, const std::string& verb, const std::string& a1, const std::string& a2)
{
    long long v = 0;
    const bool off = a2 == "off", valued = number(a2, v) && v >= 0;
    if (verb == "flash") {
        if (a1 != "fail" || (!off && (!valued || v > 0xFFFFFFFFll)))
            return kMaintenanceUsage;
        card.failFlashAt(off ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(v)));
        return "OK flash";
    }
    if (verb == "memory") {
        if (a1 != "fault" || (!off && (!valued || uint64_t(v) >= card.memorySize())))
            return kMaintenanceUsage;
        card.setMemoryFault(off ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(v)));
        return "OK memory";
    }
    if (verb != "dram" && verb != "board")
        return {};
    SimFirmware* fw = card.firmware();
    if (!fw)
        return "ERR the card's firmware does not run";
    if (verb == "dram") {
        if (a1 != "codec" || !valued || v > 0xFFFFFFFFll)
            return kMaintenanceUsage;
        fw->setDramFault(static_cast<uint32_t>(v));
        return "OK dram";
    }
    if (a1 == "select" && (a2 == "normal" || a2 == "backup")) {
        fw->setBackupSelected(a2 == "backup");
        return "OK board";
    }
    if (a1 == "serial-write" && (a2 == "on" || a2 == "off")) {
        // The permission register the serial command reads (0xF1A1 permits).
        fw->setRegisterBytes(0x0A00000C, {0x00, 0x00, uint8_t(a2 == "on" ? 0xF1 : 0), uint8_t(a2 == "on" ? 0xA1 : 0)});
        return "OK board";
    }
    if (!valued || v > 0xFFFFFFFFll)
        return kMaintenanceUsage;
    if (a1 == "id")
        fw->setBoardId(static_cast<uint32_t>(v));
    else if (a1 == "fan" && v <= 255)
        fw->setFanCount(static_cast<uint8_t>(v));
    else if (a1 == "cfg4")
        fw->setCfg4Version(static_cast<uint32_t>(v));
    else
        return kMaintenanceUsage;
    return "OK board";
}

} // namespace

std::string SimCardScript::execute(const std::string& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word && w.size() < 16;)
        w.push_back(word);
    long long slot = 0;
    size_t at = 0;
    if (w.size() >= 2 && w[0] == "slot") {
        if (!number(w[1], slot) || slot < 0 || slot > 7)
            return "ERR bad slot";
        at = 2;
    }
    if (at >= w.size())
        return kUsage;
    const std::string verb = w[at];
    auto arg = [&](size_t k) -> std::string { return at + k < w.size() ? w[at + k] : std::string(); };
    std::shared_ptr<SimCard> card = m_bus.card(static_cast<int>(slot));
    if (!card)
        return "ERR no card in slot " + std::to_string(slot);
    if (verb == "unplug") {
        m_bus.removeCard(static_cast<int>(slot), true);
        return "OK unplugged";
    }
    if (verb == "dma") {
        long long n = 0;
        if (arg(1) == "fail") {
            card->failNextDma();
            return "OK next transfer fails";
        }
        if (arg(1) == "corrupt" && number(arg(2), n) && n >= 0 && n <= 0xFFFFFFFFll) {
            card->corruptNextRead(static_cast<uint32_t>(n));
            return "OK next read corrupted";
        }
        return kUsage;
    }
    if (verb == "link") {
        long long v = 0;
        if (!number(arg(1), v) || v < 0 || v > 0xFFFF)
            return kUsage;
        card->setLinkStatus(static_cast<uint16_t>(v));
        return "OK link";
    }
    if (verb == "clock") {
        char* end = nullptr;
        const std::string text = arg(1);
        const double fps = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || fps < 0 || fps > 240)
            return kUsage;
        // "paced MS": each frame also waits (at most MS) until the host read the last.
        long long paced = 0;
        if (arg(2) == "paced" && (!number(arg(3), paced) || paced < 1 || paced > 60000))
            return kUsage;
        if (!arg(2).empty() && arg(2) != "paced")
            return kUsage;
        card->setPacedClock(static_cast<uint32_t>(paced));
        card->runFrames(fps);
        return "OK clock";
    }
    const std::string maintenance = maintenanceLine(*card, verb, arg(1), arg(2));
    if (!maintenance.empty())
        return maintenance;
    if (verb == "frames") {
        long long n = 0;
        if (!number(arg(1), n) || n < 0 || n > 100000)
            return kUsage;
        card->advanceFrames(static_cast<uint32_t>(n));
        return "OK frames";
    }
    SimFirmware* fw = card->firmware();
    if (!fw)
        return "ERR the card's firmware does not run";
    if (verb == "loop") {
        long long output = 0;
        if (!number(arg(1), output) || output < 0 || output > 3 ||
            (arg(2) != "on" && arg(2) != "off" && arg(2) != "only"))
            return kUsage;
        // "only": the input takes nothing but what the looped output plays.
        fw->setLoopback(static_cast<int>(output), arg(2) != "off");
        fw->setLoopOnly(arg(2) == "only");
        return "OK loop";
    }
    if (verb == "rs422loop") {
        long long a = 0, b = 0;
        if (!number(arg(1), a) || a < 0 || a > 3 || (arg(2) != "off" && (!number(arg(2), b) || b < 0 || b > 3)))
            return kUsage;
        fw->setRs422Loop(static_cast<int>(a), arg(2) == "off" ? -1 : static_cast<int>(b));
        return "OK rs422loop";
    }
    if (verb == "drop") {
        long long n = 0;
        if (!number(arg(1), n) || n < 1 || n > 100000)
            return kUsage;
        fw->dropFrames(static_cast<uint32_t>(n));
        return "OK drop";
    }
    if (verb == "input") {
        long long code = -1, port = 0;
        if (arg(1) != "none" && (!number(arg(1), code) || code < 0 || code > 0xFF))
            return kUsage;
        if (arg(2) == "port" && (!number(arg(3), port) || port < 0 || port > 3))
            return kUsage;
        fw->setInputFormat(static_cast<int>(port), static_cast<int>(code));
        return "OK input";
    }
    if (verb == "stop" || verb == "start") {
        long long port = 0;
        if (!number(arg(1), port) || port < 0 || port > 3)
            return kUsage;
        fw->setInputRunning(static_cast<int>(port), verb == "start");
        return verb == "stop" ? "OK stopped" : "OK started";
    }
    if (verb == "rxfail") {
        long long n = 0, port = 0;
        if (!number(arg(1), n) || n < 0 || n > 100000)
            return kUsage;
        if (arg(2) == "port" && (!number(arg(3), port) || port < 0 || port > 3))
            return kUsage;
        fw->failReads(static_cast<int>(port), static_cast<uint32_t>(n));
        return "OK rxfail";
    }
    if (verb == "ref") {
        if (arg(1) != "lock" && arg(1) != "unlock")
            return kUsage;
        fw->setReferenceLocked(arg(1) == "lock");
        return "OK ref";
    }
    if (verb == "report") {
        const std::string kind = arg(1);
        const uint32_t tag = kind == "erro"   ? SimFirmware::kTagError
                             : kind == "warn" ? SimFirmware::kTagWarning
                             : kind == "rslt" ? SimFirmware::kTagResult
                                              : 0;
        long long code = 0, sub = 0;
        if (!tag || !number(arg(2), code) || !number(arg(3), sub))
            return kUsage;
        // At once, as the firmware sends a report between frames.
        card->injectResult(SimFirmware::report(0x20, static_cast<uint32_t>(code), static_cast<uint32_t>(sub), tag));
        return "OK report";
    }
    if (verb == "settings") {
        // What the firmware keeps of a port's set-up, and the reference phase.
        long long port = 0;
        if (!arg(1).empty() && (!number(arg(1), port) || port < 0 || port > 3))
            return kUsage;
        const SimFirmware::PortSettings ps = fw->portSettings(static_cast<int>(port));
        const auto phase = fw->referencePhase();
        char text[200];
        std::snprintf(text, sizeof text,
                      "OK port %lld tcsel %u %u %u groups 0x%x rs422 0x%x resize %s %u%s phase %d %d", port,
                      ps.timecodeMode, ps.timecodeSource, ps.timecodeValue, ps.audioGroups, ps.rs422Select,
                      ps.resize ? "on" : "off", ps.resizeIndex, ps.resizeWide ? " wide" : "", phase.first,
                      phase.second);
        return text;
    }
    if (verb == "temperature") {
        long long state = 0, fpga = 0, cpu = 0;
        if (!number(arg(1), state) || !number(arg(2), fpga) || !number(arg(3), cpu) || state < 0 || state > 255 ||
            fpga < 0 || fpga > 255 || cpu < 0 || cpu > 255)
            return kUsage;
        fw->setTemperatures(static_cast<uint8_t>(state), static_cast<uint8_t>(fpga), static_cast<uint8_t>(cpu));
        return "OK temperature";
    }
    return kUsage;
}

} // namespace simcard
