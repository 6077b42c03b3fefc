#include "CReport.h"

#include "CallbackRegistry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace {

uint32_t BigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}


struct NameRow
{
    int code;
    const char* whole;
    const char* fractional;
};

const NameRow kFormatNames[] = {
    {0, "Unknown", "NTSC"}, {16, "Unknown", "NTSC"}, {1, "PAL", "Unknown"}, {17, "PAL", "Unknown"},
    {2, "1080_60i", "1080_59i"}, {3, "1080_50i", "Unknown"}, {4, "1080_30p", "1080_29p"},
    {5, "1080_25p", "Unknown"}, {6, "1080_24p", "1080_23p"}, {7, "1080_30PsF", "1080_29PsF"},
    {8, "1080_25PsF", "Unknown"}, {9, "1080_24PsF", "1080_23PsF"}, {10, "720_60p", "720_59p"},
    {11, "720_50p", "Unknown"}, {12, "Unknown", "720_29p"}, {13, "720_25p", "Unknown"}, {14, "720_24p", "720_23p"},
    {18, "2K_60i", "2K_59i"}, {19, "2K_50i", "Unknown"}, {20, "2K_30p", "2K_29p"}, {21, "2K_25p", "Unknown"},
    {22, "2K_24p", "2K_23p"}, {23, "2K_30PsF", "2K_29PsF"}, {24, "2K_25PsF", "Unknown"},
    {32, "1080_60p_LA", "1080_59p_LA"}, {33, "1080_60p_LB", "1080_59p_LB"}, {34, "1080_60p_DL", "1080_59p_DL"},
    {35, "1080_50p_LA", "Unknown"}, {36, "1080_50p_LB", "Unknown"}, {37, "1080_50p_DL", "Unknown"},
    {38, "2K_60p_LA", "2K_59p_LA"}, {39, "2K_60p_LB", "2K_59p_LB"}, {40, "2K_60p_DL", "2K_59p_DL"},
    {41, "2K_50p_LA", "Unknown"}, {42, "2K_50p_LB", "Unknown"}, {43, "2K_50p_DL", "Unknown"},
    {80, "QFHD_60p_LA", "QFHD_59p_LA"}, {81, "QFHD_60p_LB", "QFHD_59p_LB"}, {84, "QFHD_50p_LA", "Unknown"},
    {85, "QFHD_50p_LB", "Unknown"}, {88, "QFHD_30p", "QFHD_29p"}, {90, "QFHD_25p", "Unknown"},
    {92, "QFHD_24p", "QFHD_23p"}, {96, "4K_60p_LA", "4K_59p_LA"}, {97, "4K_60p_LB", "4K_59p_LB"},
    {100, "4K_50p_LA", "Unknown"}, {101, "4K_50p_LB", "Unknown"}, {104, "4K_30p", "4K_29p"},
    {106, "4K_25p", "Unknown"}, {108, "4K_24p", "4K_23p"}, {250, "Unknown", "NoDetect"},
};

} // namespace

const char* VideoFormatName(int code, int rateFlag)
{
    if (rateFlag != 0 && rateFlag != 1)
        return "Unknown";
    for (const NameRow& r : kFormatNames)
        if (r.code == code)
            return rateFlag ? r.whole : r.fractional;
    return "Unknown";
}

const char* LockSourceName(int code)
{
    switch (code) {
    case 0: return "INPUT";
    case 1: return "REF";
    case 2: return "INTERNAL";
    case 3: return "CONNECT";
    default: return "Unknown";
    }
}

int FormatReport(const uint8_t* record, int slotNo, int level, char* out, size_t size)
{
    out[0] = '\0';
    const unsigned id = record[0];
    const uint32_t code = BigEndian(record + 16), sub = BigEndian(record + 20);
    if (std::memcmp(record + 4, "ERRO", 4) == 0)
        return std::snprintf(out, size, "<<< Error  [%d] {%02x} code=%08x sub=%08x >>>\n", slotNo, id, code, sub);
    if (std::memcmp(record + 4, "WARN", 4) == 0 && level >= 2) {
        if (code != 0x44000001)
            return std::snprintf(out, size, "<<< Warning [%d] {%02x} code=%08x sub=%08x >>>\n", slotNo, id, code,
                                 sub);
        const int port = static_cast<int>(sub >> 28), kind = static_cast<int>((sub >> 26) & 3);
        const int lowFormat = static_cast<int>(sub & 0x7F), lowFlag = static_cast<int>((sub >> 7) & 1);
        if (kind == 0 || kind == 2) {
            const int lock = static_cast<int>((sub >> 16) & 0x3F);
            const char* head = kind == 0 ? "<<< Warning [%d] SYS" : "<<< Warning [%d] TX%d";
            char prefix[48];
            if (kind == 0)
                std::snprintf(prefix, sizeof prefix, head, slotNo);
            else
                std::snprintf(prefix, sizeof prefix, head, slotNo, port);
            return std::snprintf(out, size, "%s RefCnd=%x|LockSrc=%8s(%02x)|%02x|%s=%11s(%02x) >>>\n", prefix,
                                 (sub >> 22) & 3, LockSourceName(lock), lock, (sub >> 8) & 0xFF,
                                 kind == 0 ? "RefFmt" : "SdiFmt", VideoFormatName(lowFormat, lowFlag), sub & 0xFF);
        }
        return std::snprintf(out, size,
                             "<<< Warning [%d] %s%d DetSdi=%x|LockCnd=%02x|DetFmt=%11s(%02x)|SdiFmt=%11s(%02x) >>>\n",
                             slotNo, kind == 1 ? "RX" : "IX", port, (sub >> 24) & 3, (sub >> 16) & 0xFF,
                             VideoFormatName(static_cast<int>((sub >> 8) & 0x7F), static_cast<int>((sub >> 15) & 1)),
                             (sub >> 8) & 0xFF, VideoFormatName(lowFormat, lowFlag), sub & 0xFF);
    }
    if (std::memcmp(record + 4, "RSLT", 4) == 0 && level >= 4)
        return std::snprintf(out, size, "<<<Result [%d] {%02x} code=%08x sub=%08x>>>\n", slotNo, id, code, sub);
    return 0;
}

int OnFrameSync(void* context)
{
    auto* self = context ? static_cast<EngineContext*>(context)->engine : nullptr;
    if (!self)
        return -1;
    self->PostEvent(0, CThreadBase::kWork);
    return 0;
}

// ---------------------------------------------------------------- CReport

CReport::CReport(boost::shared_ptr<cardlib::IQtx60Lib> lib, int slotNo, int reportLevel)
    : m_Lib(std::move(lib)), m_SlotNo(slotNo), m_ReportLevel(reportLevel)
{
}

CReport::~CReport()
{
    if (IsRunning(0))
        StopThread(0, 3000, 0);
    StopAllThreads();
    delete[] m_Ring;
}

int CReport::Start(int waitReady)
{
    if (IsRunning(0))
        return -1;
    delete[] m_Ring;
    m_Ring = new (std::nothrow) uint8_t[kRingBytes];
    if (!m_Ring)
        return 0;
    std::memset(m_Ring, 0, kRingBytes);
    int r = StartThread(0, waitReady);
    if (r == 0)
        r = GoThread(0, 0);
    if (r != 0) {
        delete[] m_Ring;
        m_Ring = nullptr;
    }
    return r;
}

void CReport::OnReport(uint32_t context)
{
    CallbackRegistry::Post(context, 0, kWork);
}

unsigned CReport::ThreadCore(int index)
{
    m_Id = CallbackRegistry::Add(this);
    if (m_Lib)
        cardlib::SetReportBuffer(*m_Lib, &CReport::OnReport, m_Id, m_Ring, kRingBytes);
    uint32_t read = 0;
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(index, w, -1);
        if (got && (w & (kSoftStop | kHardStop)))
            break;
        if (!got || !(w & kWork)) {
            std::fprintf(stderr, "%s Wait Err. %08x\n", "int __thiscall CReport::ThreadCore(int)", w);
            break;
        }
        uint32_t written = 0;
        if (!m_Lib || cardlib::GetReportIndex(*m_Lib, &written) != 0)
            continue;
        char line[256];
        // At most one ring's worth per wake-up: older records are gone.
        for (int n = 0; read != written && n < 1 << 20; ++n) {
            const uint8_t* record = m_Ring + 256 * (read % (kRingBytes / 256));
            read = (read + 1) & 0x7FFFFFFF;
            if (FormatReport(record, m_SlotNo, m_ReportLevel, line, sizeof line) > 0) {
                std::fputs(line, stdout);
                std::fflush(stdout);
            }
        }
    }
    if (m_Lib)
        cardlib::SetReportBuffer(*m_Lib, nullptr, 0, nullptr, 0);
    CallbackRegistry::Remove(m_Id);
    return 0;
}

// ---------------------------------------------------------------- CObserve

CObserve::CObserve(boost::shared_ptr<cardlib::IQtx60System> system, int slotNo, int reportLevel)
    : m_System(std::move(system)), m_SlotNo(slotNo), m_ReportLevel(reportLevel)
{
    m_Self.engine = this;
}

CObserve::~CObserve()
{
    if (IsRunning(0))
        StopThread(0, 3000, 0);
    StopAllThreads();
}

unsigned CObserve::ThreadCore(int index)
{
    uint32_t sdiState[4] = {}, sdiValue[4][3] = {}, chipState[4] = {}, chipValue[4] = {};
    if (m_System)
        m_System->SetFsync(&OnFrameSync, &m_Self, 1);
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(index, w, -1);
        if (got && (w & (kSoftStop | kHardStop)))
            break;
        if (!got || !(w & kWork)) {
            std::fprintf(stderr, "%s Wait Err. %08x\n", "int __thiscall CObserve::ThreadCore(int)", w);
            break;
        }
        if (!m_System)
            continue;
        cardlib::StatusRequest request;
        std::memset(&request, 0, sizeof request);
        request.capacity = 16;
        const int n = static_cast<int>(cardlib::GetStatusRecords(*m_System, request));
        for (int k = (n > 16 ? 16 : n) - 1; k >= 0; --k) {
            const uint8_t* r = request.records[k];
            // The library keeps the sequence number in the record's second
            // header word.
            uint32_t sequence;
            std::memcpy(&sequence, r + 4, 4);
            for (int p = 0; p < 4; ++p) {
                const uint8_t* e = r + 124 + 16 * p;
                const uint32_t values[3] = {e[5], e[8], e[12]};
                if (e[0] != 0) {
                    if (e[0] != sdiState[p] || std::memcmp(values, sdiValue[p], sizeof values) != 0)
                        std::printf("SDI [%d] %6d %d/%02x/%02x/%02x -> %d/%02x/%02x/%02x\n", p,
                                    static_cast<int>(sequence), sdiState[p], sdiValue[p][0], sdiValue[p][1],
                                    sdiValue[p][2], e[0], values[0], values[1], values[2]);
                    sdiState[p] = e[0];
                    std::memcpy(sdiValue[p], values, sizeof values);
                }
                if (e[1] != 0 && (e[1] != chipState[p] || e[10] != chipValue[p])) {
                    std::printf("CHIP[%d] %6d %d/--/%02x/-- -> %d/--/%02x/--\n", p, static_cast<int>(sequence),
                                chipState[p], chipValue[p], e[1], e[10]);
                    chipState[p] = e[1];
                    chipValue[p] = e[10];
                }
            }
            if (r[108] != 0)
                std::printf("Temperature STATE=%02x FPGA=%2d CPU=%2d\n", r[108], r[109], r[110]);
        }
        std::fflush(stdout);
    }
    if (m_System)
        m_System->SetFsync(&OnFrameSync, &m_Self, 0);
    return 0;
}
