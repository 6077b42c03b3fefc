#include "CCommandIf.h"

#include "ValueParsers.h"
#include "engines/CLogMng.h"
#include "engines/CBbInOut.h"
#include "engines/CBbOut.h"
#include "engines/CDecProc.h"
#include "engines/CEncDec.h"
#include "engines/CEncProc.h"
#include "engines/CPrxyIn.h"
#include "engines/CReport.h"
#include "engines/CRs422.h"
#include "engines/CRsIn.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

const char* BoardModelName(uint32_t deviceId)
{
    switch (deviceId) {
    case 0x9091: return "KVB-810";
    case 0x90C0: return "QTX-60";
    case 0x104D7500: return "LNC-37";
    case 0x104D7501: return "JRT-208";
    case 0x104D7502: return "JRT-209";
    case 0x104D7503: return "JRT-210";
    default: return "Unknown";
    }
}

bool AsksHelp(int argc, char** argv)
{
    return argc > 1 && std::strncmp(argv[1], "help", 4) == 0;
}

CCommandIf::CCommandIf(int slot) : m_SlotNo(slot), m_Slot(slot)
{
    std::snprintf(m_BuildTime, sizeof m_BuildTime, "%s %s", __DATE__, __TIME__);
}

CCommandIf::~CCommandIf()
{
    if (m_Lib)
        cardlib::SetBoardConfig(*m_Lib, nullptr, nullptr, 0, 0);
    // The threads that reach the card or the logs end before what they use.
    delete m_Report;
    m_Report = nullptr;
    delete m_Observe;
    m_Observe = nullptr;
    DeleteEngines();
    m_RscSdi.clear();
    m_RscCodec.clear();
    m_RscData.clear();
    m_RscRs422.clear();
    delete m_LogCmd;
    delete m_LogLib;
    std::free(m_WorkBuf);
    m_System.reset();
    m_Lib.reset();
    delete[] m_RscList;
}

namespace {

// 0, or the message's result -2 after printing it.
int MakeFolder(const std::string& path, const char* kind)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        std::printf("Can't create %s dir(%s) due to the same name file exist.", kind, path.c_str());
        return -2;
    }
    if (::mkdir(path.c_str(), 0755) != 0) {
        std::printf("Can't create %s dir(%s).", kind, path.c_str());
        return -2;
    }
    return 0;
}

} // namespace

int CCommandIf::Open()
{
    m_Lib = CreateKvbIfLib(2);
    if (!m_Lib) {
        std::printf("Failed to create KvbIf library\n");
        return -1;
    }
    void* buffer = nullptr;
    if (::posix_memalign(&buffer, 4096, kWorkBufferBytes) != 0)
        return -3;
    m_WorkBuf = static_cast<uint8_t*>(buffer);
    m_LogLib = new (std::nothrow) CLogMng;
    m_LogCmd = new (std::nothrow) CLogMng;
    if (!m_LogLib || !m_LogCmd)
        return -4;
    // The report thread starts once the library holds the board (below):
    // its ring is the board's.
    m_Report = new (std::nothrow) CReport(m_Lib, m_SlotNo, m_ReportLevel);

    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
        std::printf("Can't create log file due to the dir name is too long.");
        return -2;
    }
    const std::string logDir = std::string(cwd) + "/__log__";
    const std::string diffDir = std::string(cwd) + "/__diff__";
    if (MakeFolder(logDir, "log") != 0 || MakeFolder(diffDir, "diff") != 0)
        return -2;

    const LocalTime t = NowLocal();
    char base[4200];
    std::snprintf(base, sizeof base, "%s/%02d%02d%02d_%02d%02d%02d_LIB%d", logDir.c_str(), t.year % 1000, t.month,
                  t.day, t.hour, t.minute, t.second, m_SlotNo);
    m_LogLib->Open(base, m_LogFileCount, m_LogFileSize, 1);
    m_LogLib->Start(1);
    cardlib::SetBoardConfig(*m_Lib, &LogCallback, m_LogLib, 0, 0);
    std::snprintf(base, sizeof base, "%s/%02d%02d%02d_%02d%02d%02d_CMD%d", logDir.c_str(), t.year % 1000, t.month,
                  t.day, t.hour, t.minute, t.second, m_SlotNo);
    m_LogCmd->Open(base, m_LogFileCount, m_LogFileSize, 1);
    m_LogCmd->SetConsoleMask(1);
    m_LogCmd->Start(1);

    m_RscCount = 0;
    if (m_Lib->Initialise(m_Slot, nullptr, &m_RscCount) != 0 || m_RscCount < 0 || m_RscCount > 256)
        return -2;
    m_RscList = new (std::nothrow) cardlib::ResourceRecord[static_cast<size_t>(m_RscCount)]();
    if (!m_RscList || m_Lib->Initialise(m_Slot, m_RscList, &m_RscCount) != 0)
        return -2;
    if (m_Report)
        m_Report->Start(1);
    return 0;
}

boost::shared_ptr<cardlib::IQtx60System> CCommandIf::GetSystem(int* slot)
{
    if (m_System) {
        if (slot)
            *slot = m_Slot;
        return m_System;
    }
    if (slot)
        *slot = -1;
    if (!m_Lib || !m_RscList)
        return m_System;
    for (int i = 0; i < m_RscCount; ++i) {
        const cardlib::ResourceRecord& r = m_RscList[i];
        if (r.resourceType != KvbIf::kResourceSystem)
            continue;
        boost::shared_ptr<cardlib::IQtx60System> system;
        m_Lib->GetSystem(system, &r);
        if (!system)
            continue;
        m_System = system;
        if (slot)
            *slot = r.slotNumber;
        std::printf("Slot:%d %s successfully selected\n", r.slotNumber, BoardModelName(r.deviceId));
        break;
    }
    return m_System;
}

cardlib::IVmx214Util* CCommandIf::GetUtil(int* slot)
{
    boost::shared_ptr<cardlib::IQtx60System> system = GetSystem(slot);
    return system ? system->GetUtil() : nullptr;
}

cardlib::CVmx214Base* CCommandIf::GetBoard(int* slot)
{
    cardlib::IVmx214Util* util = GetUtil(slot);
    return util ? cardlib::GetBoardInfo(*util) : nullptr;
}

void CCommandIf::DeleteEngines()
{
    for (auto& e : m_RsIn) {
        delete e;
        e = nullptr;
    }
    for (auto& e : m_BbOut) {
        delete e;
        e = nullptr;
    }
    for (auto& e : m_BbInOut) {
        delete e;
        e = nullptr;
    }
    for (auto& e : m_Enc) {
        delete e;
        e = nullptr;
    }
    for (auto& e : m_Dec) {
        delete e;
        e = nullptr;
    }
    for (auto& e : m_EncDec) {
        delete e;
        e = nullptr;
    }
    for (auto& e : m_Rs422) {
        delete e;
        e = nullptr;
    }
    for (auto& e : m_PrxyIn) {
        delete e;
        e = nullptr;
    }
}

template <typename Resource>
boost::shared_ptr<Resource> CCommandIf::GetResource(std::vector<boost::shared_ptr<Resource>>& cache, uint8_t type,
                                                    int* slot, int portMask, uint32_t capability)
{
    if (slot)
        *slot = -1;
    auto fits = [&](const cardlib::ResourceRecord& r) {
        const bool port = portMask <= 0 || (r.portNumber & portMask) == portMask;
        const bool able = capability == 0 || (cardlib::Capability(r) & capability) == capability;
        return port && able;
    };
    for (auto it = cache.begin(); it != cache.end();) {
        if (!*it) {
            it = cache.erase(it);
            continue;
        }
        cardlib::ResourceRecord record{};
        if ((*it)->GetResourceInfo(&record) == 0 && fits(record)) {
            if (slot)
                *slot = m_Slot;
            return *it;
        }
        ++it;
    }
    if (!m_Lib || !m_RscList)
        return {};
    for (int i = 0; i < m_RscCount; ++i) {
        const cardlib::ResourceRecord& r = m_RscList[i];
        if (r.resourceType != type || !fits(r))
            continue;
        boost::shared_ptr<Resource> resource;
        if constexpr (std::is_same_v<Resource, cardlib::IQtx60RscSdi>)
            m_Lib->GetRscSdi(resource, &r);
        else if constexpr (std::is_same_v<Resource, cardlib::IQtx60RscCodec>)
            m_Lib->GetRscCodec(resource, &r);
        else if constexpr (std::is_same_v<Resource, cardlib::IQtx60RscData>)
            m_Lib->GetRscData(resource, &r);
        else
            m_Lib->GetRscRs422(resource, &r);
        if (!resource)
            continue;
        if (slot)
            *slot = r.slotNumber;
        cache.push_back(resource);
        return resource;
    }
    return {};
}

boost::shared_ptr<cardlib::IQtx60RscSdi> CCommandIf::GetRscSdi(int* slot, int portMask, uint32_t capability)
{
    return GetResource(m_RscSdi, KvbIf::kResourceSdi, slot, portMask, capability);
}

boost::shared_ptr<cardlib::IQtx60RscCodec> CCommandIf::GetRscCodec(int* slot, int portMask, uint32_t capability)
{
    return GetResource(m_RscCodec, KvbIf::kResourceCodec, slot, portMask, capability);
}

boost::shared_ptr<cardlib::IQtx60RscData> CCommandIf::GetRscData(int* slot, int portMask, uint32_t capability)
{
    return GetResource(m_RscData, KvbIf::kResourceData, slot, portMask, capability);
}

boost::shared_ptr<cardlib::IQtx60RscRs422> CCommandIf::GetRscRs422(int* slot, int portMask, uint32_t capability)
{
    return GetResource(m_RscRs422, KvbIf::kResourceRs422, slot, portMask, capability);
}

int CCommandIf::cmd_list(int argc, char** argv)
{
    int level = 0;
    if (argc > 1) {
        if (AsksHelp(argc, argv)) {
            std::fprintf(stderr, "%s", argv[0]);
            std::fprintf(stderr, " {%s}", "-v");
            std::fprintf(stderr, ".\n");
            std::fprintf(stderr, "\t%-8s %s\n", "-v", "[0|1|2]: verbose level");
            return 1;
        }
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "-v") == 0) {
                level = static_cast<int>(ReadAnyBase(argv[i + 1]));
                ++i;
            }
    }
    if (level == 0)
        std::printf("-v [1|2] for more verbose\n");
    if (!m_Lib || !m_RscList)
        return 0;
    std::string seen(static_cast<size_t>(m_RscCount), '\0');
    for (int i = 0; i < m_RscCount; ++i) {
        const cardlib::ResourceRecord& r = m_RscList[i];
        if (level == 0) {
            if (r.slotNumber < m_RscCount && !seen[r.slotNumber]) {
                seen[r.slotNumber] = 1;
                std::printf("Slot:%d %s\n", r.slotNumber, BoardModelName(r.deviceId));
            }
            continue;
        }
        if (level == 1) {
            std::printf("Slot:%d Device:%08x index:%d Resource:%s\n", r.slotNumber, r.deviceId, r.index, r.name);
            continue;
        }
        std::printf("Slot:%d Device:%08x(%s) index:%d Resource:%s\n", r.slotNumber, r.deviceId,
                    BoardModelName(r.deviceId), r.index, r.name);
        const char* typeName = r.resourceType == 1    ? "Reserved"
                               : r.resourceType == 2  ? "System"
                               : r.resourceType == 4  ? "Event"
                               : r.resourceType == 8  ? "Video"
                               : r.resourceType == 16 ? "Codec"
                                                      : "Unknown";
        std::printf("       type:%02x(%s)\n", r.resourceType, typeName);
        std::printf("       port:%02x(", r.portNumber);
        for (int b = 0; b < 8; ++b)
            if (r.portNumber & (1 << b))
                std::printf(" %02d", b);
        std::printf(" )\n");
        std::printf("       direction:%02x(", r.direction);
        if (r.direction == 0) {
            std::printf(" None )\n");
        } else {
            static const struct { int bit; const char* name; } dirs[] = {
                {0, " Input"}, {1, " Output"}, {4, " Encode"}, {5, " Decode"}};
            for (const auto& d : dirs)
                if (r.direction & (1 << d.bit))
                    std::printf("%s", d.name);
            std::printf(" )\n");
        }
        std::printf("       data:%02x(", r.dataType);
        if (r.dataType == 0) {
            std::printf(" Reserved )\n");
        } else {
            static const char* kinds[6] = {" Control", " Event", " Video", " Audio", " Meta", " Stream"};
            for (int b = 0; b < 6; ++b)
                if (r.dataType & (1 << b))
                    std::printf("%s", kinds[b]);
            std::printf(" )\n");
        }
        std::printf("       opt1:%02x opt2:%02x\n", cardlib::Opt1(r), cardlib::Opt2(r));
        const uint32_t capability = cardlib::Capability(r);
        std::printf("       capability:%08x(", capability);
        if (r.resourceType == 2 && (capability & 1))
            std::printf(" System");
        if (r.resourceType == 4 && (capability & 1))
            std::printf(" VSync");
        if (r.resourceType == 8) {
            static const char* sdi[6] = {" SDI", " HDMI", " DVI", " RGB", " Component", " Composite"};
            for (int b = 0; b < 6; ++b)
                if (capability & (1u << b))
                    std::printf("%s", sdi[b]);
        }
        if (r.resourceType == 16) {
            if (capability & 1)
                std::printf(" MPEG2");
            if (capability & 2)
                std::printf(" AVC");
        }
        std::printf(" )\n");
    }
    return 0;
}

int CCommandIf::cmd_select_slot(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "%s [slot number] : Current slot=%d\n", argv[0], m_Slot);
        return 1;
    }
    const int typed = static_cast<int>(ReadAnyBase(argv[1]));
    int slot = -1;
    if (GetSystem(&slot) && slot >= 0) {
        m_Slot = slot;
        return 0;
    }
    std::printf("Cannot find device on slot %d\n", typed);
    return -1;
}

int CCommandIf::cmd_obsv_stop(int, char**)
{
    delete m_Observe;
    m_Observe = nullptr;
    return 0;
}
