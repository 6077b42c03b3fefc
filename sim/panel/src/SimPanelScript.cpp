#include "SimPanel.h"

#include <cstdlib>
#include <sstream>

namespace simpanel {

namespace {

bool parseNumber(const std::string& text, long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0';
}

// A key by name ("PLAY") or by mask ("0x200000").
uint32_t parseKey(const std::string& text)
{
    if (uint32_t m = keyMask(text))
        return m;
    long v = 0;
    return parseNumber(text, v) ? uint32_t(v) : 0;
}

} // namespace

SimPanelScript::SimPanelScript(std::string pathPrefix) : m_prefix(std::move(pathPrefix)) {}

SimPanelScript::~SimPanelScript() = default;

SimPanel* SimPanelScript::panel(int dip)
{
    auto& p = m_panels[dip];
    if (!p)
        p = std::make_unique<SimPanel>(m_prefix + std::to_string(dip), BYTE(dip));
    return p.get();
}

std::string SimPanelScript::execute(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w && words.size() < 8;)
        words.push_back(w);
    if (words.empty())
        return "ERR empty line";
    // An optional "panel <dip>" prefix picks the panel; 0 otherwise.
    int dip = 0;
    if (words[0] == "panel" && words.size() >= 3) {
        long d = 0;
        if (!parseNumber(words[1], d) || d < 0 || d > 255)
            return "ERR bad panel";
        dip = int(d);
        words.erase(words.begin(), words.begin() + 2);
    }
    const std::string& verb = words[0];
    const std::string arg = words.size() > 1 ? words[1] : "";
    long n = 0;
    const bool hasNumber = parseNumber(arg, n);
    SimPanel* p = panel(dip);

    if (verb == "plug")
        return p->plug() == 0 ? "OK plugged " + p->path() : "ERR already plugged";
    if (verb == "unplug") {
        p->unplug();
        return "OK unplugged";
    }
    if (verb == "press" || verb == "release" || verb == "tap") {
        const uint32_t mask = parseKey(arg);
        if (!mask)
            return "ERR unknown key";
        if (verb != "release")
            p->pressKeys(mask);
        if (verb != "press")
            p->releaseKeys(mask);
        return "OK";
    }
    if (verb == "jog" && hasNumber && n >= -32768 && n <= 32767) {
        p->jog(int16_t(n));
        return "OK";
    }
    if (verb == "lever" && hasNumber && n >= 0 && n <= 0xFFFF) {
        p->lever(uint16_t(n));
        return "OK";
    }
    if (verb == "clutch" && hasNumber && n >= 0 && n <= 255) {
        p->clutch(BYTE(n));
        return "OK";
    }
    if (verb == "error" && hasNumber && n >= 0 && n <= 255) {
        p->errorReport(BYTE(n));
        return "OK";
    }
    if (verb == "silence") {
        p->setSilent(arg != "off");
        return "OK";
    }
    if (verb == "fault") {
        long count = 1;
        if (words.size() > 2 && !parseNumber(words[2], count))
            return "ERR bad count";
        if (arg == "sequence")
            p->setWrongSequence(int(count));
        else if (arg == "echo")
            p->setEchoOwnCode(int(count));
        else if (arg == "busy")
            p->setBusy(int(count));
        else if (arg == "stale")
            p->queueStaleBulkIn(int(count));
        else if (arg == "status") {
            long code = 0;
            if (words.size() < 4 || !parseNumber(words[3], code))
                return "ERR fault status <count> <code>";
            p->setStatusError(int(count), BYTE(code));
        } else if (arg == "clear")
            p->clearFaults();
        else
            return "ERR unknown fault";
        return "OK";
    }
    if (verb == "leds") {
        const PanelState s = p->state();
        std::ostringstream out;
        out << std::hex << "OK on=" << s.ledOn << " colour=" << s.ledColor << " flashing=" << s.ledFlashing
            << " blue=" << s.ledBlue;
        return out.str();
    }
    return "ERR unknown command";
}

} // namespace simpanel
