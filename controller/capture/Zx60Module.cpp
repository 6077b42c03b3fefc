#include "Zx60Module.h"

#include "ControllerLog.h"

#include "KhErrLogApi.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <cstring>
#include <string>

namespace {

Zx60Module *g_module = nullptr;
Zx60Module::LibFactory g_factory;
int g_discoveryPauseMs = 200;
int g_stopWaitMs = 3000;

// The inputs the card library's receive thread wakes, by input index.
// Guarded so that an input taken off the list is no longer being woken.
std::mutex g_wakeLock;
Zx60Input *g_wakeTargets[Zx60Module::kMaxInputs];


boost::shared_ptr<KvbIf::IQtx60Lib> makeLib()
{
    return g_factory ? g_factory(2) : CreateKvbIfLib(2);
}

uint32_t availabilityOf(const KvbIf::ResourceRecord &r)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(&r) + 12, sizeof v);
    return v;
}

void clearAvailability(KvbIf::ResourceRecord &r) { std::memset(reinterpret_cast<uint8_t *>(&r) + 12, 0, 4); }

std::string nameOf(const KvbIf::ResourceRecord &r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

unsigned roundUp(unsigned v, unsigned to) { return (v + to - 1) / to * to; }

}  // namespace

// The card library calls this in its receive thread once per frame of the
// input whose index it was registered with.
static void zx60Wake(uint32_t index)
{
    if (index >= uint32_t(Zx60Module::kMaxInputs))
        return;
    std::lock_guard<std::mutex> lock(g_wakeLock);
    if (Zx60Input *in = g_wakeTargets[index])
        in->wake();
}

// ---------------------------------------------------------------- Zx60Input

Zx60Input::Zx60Input(int index)
    : m_index(index),
      m_name(QStringLiteral("sdi_in_%1").arg(index + 1, 2, 10, QLatin1Char('0'))),
      m_bufMng(m_name),
      m_convertThread(m_name),
      m_readThread(m_name)
{
}

Zx60Input::~Zx60Input() = default;

void Zx60Input::sizeOfFormat(int code, int *width, int *height)
{
    int w = 0, h = 0;
    if (code == 0 || code == 16)
        w = 720, h = 480;
    else if (code == 1 || code == 17)
        w = 720, h = 576;
    else if ((code >= 2 && code <= 9) || (code >= 32 && code <= 37))
        w = 1920, h = 1080;
    else if (code >= 10 && code <= 14)
        w = 1280, h = 720;
    else if ((code >= 18 && code <= 25) || (code >= 38 && code <= 43))
        w = 2048, h = 1080;
    else if (code >= 80 && code <= 92)
        w = 3840, h = 2160;
    else if (code >= 96 && code <= 108)
        w = 4096, h = 2160;
    *width = w;
    *height = h;
}

unsigned Zx60Input::basebandBytes(int width, int height, int depthCode)
{
    const unsigned w = unsigned(width), h = unsigned(height);
    unsigned size = 0;
    if (depthCode == 0)
        size = w * h * 2;
    else if (depthCode == 2)
        size = h * ((w + 5) / 6) * 16;  // 16 bytes per 6 pixels
    else if (depthCode == 4)
        size = w * h * 4;
    return roundUp(size, 1024);
}

bool Zx60Input::configure(int formatCode, int subFormat, int depthCode, int flags)
{
    sizeOfFormat(formatCode, &m_width, &m_height);
    m_depthCode = depthCode;
    m_flags = flags;
    m_dataFormat = 32;
    m_chromaFormat = 0;
    m_formatCode = formatCode;
    m_subFormat = subFormat;
    if (!m_sdi)
        return false;
    if (m_sdi->ConfigVideoFormat(formatCode, subFormat, 1, nullptr) != 0)
        return false;
    if (flags & 1) {
        if (m_sdi->ConfigBasebandFormat(m_width, m_height, depthCode, m_dataFormat, m_chromaFormat) != 0)
            return false;
        m_basebandSize = basebandBytes(m_width, m_height, depthCode);
    }
    if (flags & 2) {
        if (m_sdi->ConfigResize(0, 3, 16, -1) != 0)
            return false;
        uint32_t word = 0, w = 0, h = 0;
        if (m_sdi->GetResizeSize(&word, &w, &h) != 0)
            return false;
        // The card's answer sizes a buffer: one outside the configured
        // picture is refused.
        int configuredW = 0, configuredH = 0;
        sizeOfFormat(formatCode, &configuredW, &configuredH);
        if (int(w) <= 0 || int(h) <= 0 || int(w) > configuredW || int(h) > configuredH)
            return false;
        m_resizedWidth = int(w);
        m_resizedHeight = int(h);
        m_resizedSize = roundUp(w * h * 4, 1024);
    }
    if (flags & 4) {
        if (m_sdi->ConfigRxAudio(3, 0) != 0)
            return false;
        m_audioSize = 0x20000;
        m_metadataSize = 8192;
    }
    const bool resized = (flags & 2) != 0;
    m_bufMng.SetPatameter(m_sdi, m_rxHandle, m_width, m_height, resized ? m_resizedWidth : 0,
                          resized ? m_resizedHeight : 0, flags, m_basebandSize, m_resizedSize, m_audioSize,
                          m_metadataSize);
    m_readThread.setBufMng(&m_bufMng);
    m_convertThread.setBufMng(&m_bufMng);
    return true;
}

int Zx60Input::start()
{
    if (!m_convertThread.isRunning())
        m_convertThread.start(QThread::TimeCriticalPriority);
    if (!m_readThread.isRunning())
        m_readThread.start(QThread::TimeCriticalPriority);
    if (!m_sdi)
        return -1;
    {
        std::lock_guard<std::mutex> lock(g_wakeLock);
        g_wakeTargets[m_index] = this;
    }
    const uint32_t r = m_sdi->StartRx(&zx60Wake, uint32_t(m_index), &m_rxHandle, m_flags, 0, -1, -1);
    if (r == 0)
        m_bufMng.setRxHandle(m_rxHandle);
    return int(r);
}

void Zx60Input::requestStop()
{
    if (m_sdi && m_rxHandle >= 0)
        m_sdi->StopRx(m_rxHandle, -1, -1);
    {
        std::lock_guard<std::mutex> lock(g_wakeLock);
        g_wakeTargets[m_index] = nullptr;
    }
    m_bufMng.requestStop();
    m_readThread.requestStop();
    m_convertThread.requestStop();
}

bool Zx60Input::join(unsigned long ms)
{
    return m_readThread.wait(ms) && m_convertThread.wait(ms);
}

// --------------------------------------------------------------- Zx60Module

Zx60Module *Zx60Module::instance() { return g_module; }

Zx60Module *Zx60Module::create()
{
    if (!g_module)
        g_module = new Zx60Module;
    return g_module;
}

void Zx60Module::setLibFactory(LibFactory factory) { g_factory = std::move(factory); }
void Zx60Module::setDiscoveryPauseMs(int ms) { g_discoveryPauseMs = ms; }
void Zx60Module::setStopWaitMs(int ms) { g_stopWaitMs = ms; }

Zx60Module::Zx60Module()
{
    for (int i = 0; i < kMaxInputs; ++i)
        m_inputs[size_t(i)] = std::make_unique<Zx60Input>(i);
}

Zx60Module::~Zx60Module() = default;

int Zx60Module::systemFormatFor(int code)
{
    switch (code) {
    case 7: return 4;
    case 8: return 5;
    case 9: return 6;
    case 33: return 32;
    case 36: return 35;
    case 81: return 80;
    case 85: return 84;
    default: return code;
    }
}

bool Zx60Module::init(Zx60InitStatus *status)
{
    if (!status)
        return m_initialised;
    if (m_initialised) {
        m_lastResult = 0;
    } else {
        const bool ok = discover();
        m_initialised = ok;
        m_lastResult = ok ? 0 : -1;
    }
    status->cardCount = m_cardCount;
    status->inputCount = m_inputCount;
    if (m_cardCount > 0)
        status->boardNo0 = m_boardNo[0];
    if (m_cardCount > 1)
        status->boardNo1 = m_boardNo[1];
    status->result = m_lastResult;
    return m_initialised;
}

bool Zx60Module::discover()
{
    // 1. Count the cards, slot 0 upwards, until one does not answer.
    m_cardCount = 0;
    for (int slot = 0; slot < 2; ++slot) {
        if (!m_libs[size_t(slot)])
            m_libs[size_t(slot)] = makeLib();
        auto &lib = m_libs[size_t(slot)];
        if (!lib)
            break;
        int count = 0;
        if (lib->Initialise(slot, nullptr, &count) != 0 || lib->ResetBoard(2) != 0)
            break;
        if (g_discoveryPauseMs > 0)
            QThread::msleep(unsigned(g_discoveryPauseMs));
        ++m_cardCount;
    }
    idbg_api("[%04x] INFO <Zx60Module> Init KVB. Card count : [%d].", logThreadId(), m_cardCount);

    // 2. Read each card's resources and version.
    bool ok = true;
    bool skipInputs = false;
    for (int slot = 0; slot < m_cardCount && ok; ++slot)
        ok = readCard(slot, &skipInputs);
    // 3. Pick the inputs, lowest board number first.
    if (!skipInputs && !pickInputs())
        ok = false;
    return ok;
}

bool Zx60Module::readCard(int slot, bool *skipInputs)
{
    auto &lib = m_libs[size_t(slot)];
    lib.reset();
    lib = makeLib();
    if (!lib) {
        idbg_api("[%04x] WARNING <Zx60Module> Failed to create KvbIfLib. Slot no : [%d].", logThreadId(), slot);
        return false;
    }
    int count = 0;
    uint32_t r = lib->Initialise(slot, nullptr, &count);
    // The list has room for 32 records: a card reporting more is refused
    // rather than overrun.
    if (r == 0 && (count < 0 || count > int(m_records[size_t(slot)].size())))
        r = uint32_t(-1);
    if (r == 0)
        r = lib->Initialise(slot, m_records[size_t(slot)].data(), &count);
    if (r != 0) {
        idbg_api("[%04x] WARNING <Zx60Module> Failed to get resource list from KVB. Slot no : [%d].", logThreadId(),
                 slot);
        return false;
    }
    m_recordCounts[size_t(slot)] = count;
    m_listRead[size_t(slot)] = true;

    const KvbIf::ResourceRecord *system = nullptr;
    for (int i = 0; i < count && !system; ++i)
        if (m_records[size_t(slot)][size_t(i)].resourceType == KvbIf::kResourceSystem)
            system = &m_records[size_t(slot)][size_t(i)];
    boost::shared_ptr<KvbIf::IQtx60System> sys;
    if (system) {
        lib->GetSystem(sys, system);
        idbg_api("[%04x] INFO <Zx60Module> KVB system resource. deviceId : [%08x], slotNumber : [%d], index : [%d], "
                 "resourceType : [%d], portNumber : [%d], direction : [%d], dataType : [%d], name : [%s].",
                 logThreadId(), system->deviceId, system->slotNumber, system->index, system->resourceType,
                 system->portNumber, system->direction, system->dataType, nameOf(*system).c_str());
    }
    if (!system || !sys) {
        idbg_api("[%04x] WARNING <Zx60Module> There is no system type resource in the list from KVB. Slot no : [%d].",
                 logThreadId(), slot);
        *skipInputs = true;
        return false;
    }
    KvbIf::VersionRecord v{};
    if (sys->GetVersionInfo(&v) != 0) {
        idbg_api("[%04x] WARNING <Zx60Module> Failed to get version info from KVB. Slot no : [%d].", logThreadId(),
                 slot);
        *skipInputs = true;
        return false;
    }
    m_boardNo[size_t(slot)] = int(v.boardNo);
    idbg_api("[%04x] INFO <Zx60Module> Get KVB version info. slot no : [%d], board id : [%d], serial : [%d], "
             "board no : [%d], normal ver : [%08x], backup ver : [%08x], drv ver : [%08x], api ver : [%08x], "
             "info : [%d].",
             logThreadId(), slot, v.boardId, v.serial, v.boardNo, v.normalVersion, v.backupVersion, v.driverVersion,
             v.apiVersion, v.info);
    return true;
}

bool Zx60Module::pickInputs()
{
    int order[2] = {0, 1};
    if (m_cardCount == 2 && uint32_t(m_boardNo[0]) > uint32_t(m_boardNo[1])) {
        order[0] = 1;
        order[1] = 0;
    }
    for (int c = 0; c < m_cardCount && c < 2; ++c) {
        const int slot = order[c];
        if (!m_listRead[size_t(slot)])
            continue;
        for (int i = 0; i < m_recordCounts[size_t(slot)]; ++i) {
            if (m_inputCount >= kMaxInputs)
                return true;
            KvbIf::ResourceRecord rec = m_records[size_t(slot)][size_t(i)];
            if (rec.resourceType != KvbIf::kResourceSdi || rec.portNumber == 0 || availabilityOf(rec) == 0)
                continue;
            clearAvailability(rec);
            boost::shared_ptr<KvbIf::IQtx60RscSdi> sdi;
            m_libs[size_t(slot)]->GetRscSdi(sdi, &rec);
            if (!sdi)
                return false;
            m_sdis[size_t(m_inputCount)] = sdi;
            m_inputs[size_t(m_inputCount)]->m_sdi = sdi.get();
            m_inputs[size_t(m_inputCount)]->m_sdiKeep = sdi;
            ++m_inputCount;
        }
    }
    return true;
}

int Zx60Module::configureSystemFormat(int formatCode)
{
    for (int slot = 0; slot < m_cardCount && slot < 2; ++slot) {
        if (!m_libs[size_t(slot)])
            continue;
        const uint32_t r = m_libs[size_t(slot)]->ConfigSystemFormat(systemFormatFor(formatCode), 2);
        if (r != 0)
            return int(r);
    }
    return 0;
}

void Zx60Module::stop()
{
    for (int i = 0; i < m_inputCount; ++i)
        m_inputs[size_t(i)]->requestStop();
    for (int i = 0; i < m_inputCount; ++i) {
        if (m_inputs[size_t(i)]->join(unsigned(g_stopWaitMs)))
            continue;
        // A thread that does not end is let go, not killed: the input, its
        // buffers and its resource stay alive for it.
        idbg_api("[%04x] WARNING <Zx60Module> Capture threads of %s did not end.", logThreadId(),
                 m_inputs[size_t(i)]->name().toLatin1().constData());
        (void)m_inputs[size_t(i)].release();
    }
    if (g_module == this)
        g_module = nullptr;
    delete this;
}
