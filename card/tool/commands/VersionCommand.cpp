// The version report: the card's version record in a fixed layout.
#include "engines/CLogMng.h"
#include "shell/CCommandIf.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

uint32_t WordAt(const uint8_t* record, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

// "vv.vv(bb) yyyy/mm/dd hh:mm:ss" of a component's version and build date.
void VersionAndDate(char* out, size_t size, const uint8_t* record, size_t version, size_t date, bool trailingBlank)
{
    const uint32_t v = WordAt(record, version), d = WordAt(record, date), t = WordAt(record, date + 4);
    std::snprintf(out, size, "%02d.%02d(%02d) %04d/%02d/%02d %02d:%02d:%02d%s", (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                  v & 0xFF, d >> 16, (d >> 8) & 0xFF, d & 0xFF, (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF,
                  trailingBlank ? " " : "");
}

} // namespace

int CCommandIf::cmd_version(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (argc > 1) {
        std::fprintf(stderr, "%s {-d slotname}\n", argv[0]);
        std::fprintf(stderr, "%s", kSlotNameLine);
        return 1;
    }
    if (!m_Lib) {
        std::printf("Cannot create VIZI instance\n");
        return 2;
    }
    std::printf("\nSelect slot:%d\n", m_Slot);
    int slot = -1;
    auto system = GetSystem(&slot);
    if (!system) {
        std::printf("Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    cardlib::ResourceRecord resource{};
    system->GetResourceInfo(&resource);
    uint8_t r[sizeof(cardlib::VersionRecord)] = {};
    uint32_t result = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = system->GetVersionInfo(reinterpret_cast<cardlib::VersionRecord*>(r));
        if (result == 0)
            break;
        LogPrintf(m_LogCmd, 0, "Retry get Version");
        if (attempt < 2)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    char text[160];
    std::printf("normal/backup  %s\n", r[28] != 0 ? "backup selected" : "normal selected");
    std::snprintf(text, sizeof text, "%05d. ", static_cast<int>(WordAt(r, 20)));
    std::printf("SerialNumber   %s\n", text);
    const uint32_t id = WordAt(r, 24);
    std::snprintf(text, sizeof text, "%01x[%01x%01x%01x%01x]. ", id, id >> 3, (id >> 2) & 1, (id >> 1) & 1, id & 1);
    std::printf("BoardId        %s\n", text);
    for (const auto& line : {std::make_pair("API    VERSION %s\n", 16), std::make_pair("DRV    VERSION %s\n", 12)}) {
        const uint32_t w = WordAt(r, static_cast<size_t>(line.second));
        std::snprintf(text, sizeof text, "%02d.%02d.%02d.%02d", w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
        std::printf(line.first, text);
    }
    const uint32_t normal = WordAt(r, 4);
    std::snprintf(text, sizeof text, "%02d.%02d(%02d)", normal >> 24, (normal >> 16) & 0xFF, (normal >> 8) & 0xFF);
    std::printf("NORMAL VERSION %s\n", text);
    const struct { const char* label; size_t version, date, flag; } parts[] = {
        {" i.MX6    VERSION %s %c\n", 40, 108, 244},
        {" PEC4     VERSION %s %c\n", 48, 124, 246},
        {" CFG4     VERSION %s %c\n", 44, 116, 245},
    };
    for (const auto& p : parts) {
        VersionAndDate(text, sizeof text, r, p.version, p.date, true);
        std::printf(p.label, text, (r[p.flag] & 1) ? 'd' : 'r');
    }
    static const char* const names[12] = {"Sys      VERSION", "Dec      VERSION", "Enc      VERSION",
                                          "Pc2      VERSION", "Pc1      VERSION", "Bsp      VERSION",
                                          "Sys_4K   VERSION", "Dec_4K   VERSION", "Enc_4K   VERSION",
                                          "Pc2_4K   VERSION", "Pc1_4K   VERSION", "Bsp_4K   VERSION"};
    for (int n = 0; n < 12; ++n) {
        const size_t offset = n < 6 ? 52 + 4 * static_cast<size_t>(n) : 84 + 4 * static_cast<size_t>(n - 6);
        const uint32_t w = WordAt(r, offset);
        std::snprintf(text, sizeof text, " %s %03d.%03d                       ", names[n], (w >> 12) & 0xFFF, w & 0xFFF);
        std::printf("%s %c\n", text, (r[n < 6 ? 247 + n : 255 + (n - 6)] & 1) ? 'd' : 'r');
    }
    const uint32_t backup = WordAt(r, 8);
    std::snprintf(text, sizeof text, "%02d.%02d(%02d)", backup >> 24, (backup >> 16) & 0xFF, (backup >> 8) & 0xFF);
    std::printf("BACKUP VERSION %s\n", text);
    VersionAndDate(text, sizeof text, r, 76, 180, true);
    std::printf(" i.MX6_BK VERSION %s\n", text);
    VersionAndDate(text, sizeof text, r, 80, 188, false);
    std::printf(" PEC4_BK  VERSION %s\n", text);
    std::printf("i.MX6 Temperature on die/near chip    %d    deg C\n", r[36]);
    std::printf("PEC4  Temperature on die/near chip    %d/%d deg C\n", r[33], r[32]);
    if (r[29] != 0)
        std::printf("FAN RPS                               %d\n", r[29] * 30);
    return static_cast<int>(result);
}
