#include "SimPanel.h"

#include "platform/DeviceProvider.h"
#include "platform/FileVersion.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

using namespace platform;

namespace simpanel {

namespace {

const GUID kPanelClass = {0x4C5E4CEB, 0x5AF1, 0x42B8, {0xB6, 0x73, 0xAE, 0x7B, 0x1F, 0x8E, 0x68, 0x4D}};

constexpr DWORD kGetDeviceDesc = 0x222000;
constexpr DWORD kGetMiscDesc = 0x222004;
constexpr DWORD kResetPipe = 0x222010;
constexpr DWORD kAbortPipe = 0x222014;
constexpr DWORD kGetInterruptData = 0x22201A;
constexpr size_t kRecordSize = 48;
constexpr size_t kMaxQueuedRecords = 64;

enum Pipe { Control = 0, BulkOut = 1, BulkIn = 2, Interrupt = 3 };

// Reply payload length of each command (status, error, reserved, data).
int replyLength(BYTE code)
{
    switch (code) {
    case 0x04: case 0x09: case 0x44: case 0x61: case 0x6B: case 0x81: case 0x88: return 4;
    case 0x05: return 11;
    case 0x07: case 0x42: case 0x67: case 0x87: return 7;
    case 0x48: return 27;
    case 0x63: case 0x65: return 15;
    case 0x69: case 0x85: return 5;
    case 0x83: return 67;
    default: return 3;
    }
}

bool busyCapable(BYTE code)
{
    return code == 0x03 || code == 0x21 || code == 0x22 || code == 0x23 || code == 0x24;
}

uint64_t le(const BYTE* p, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

void putLe(BYTE* p, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = BYTE(v >> (8 * i));
}

} // namespace

struct SimPanel::Impl : DeviceInterface, std::enable_shared_from_this<SimPanel::Impl>
{
    struct File : DeviceFile
    {
        std::weak_ptr<Impl> panel;
        Pipe pipe;
        File(std::weak_ptr<Impl> p, Pipe k) : panel(std::move(p)), pipe(k) {}
        void dispatch(const std::shared_ptr<IoRequest>& r) override
        {
            if (auto p = panel.lock())
                p->dispatch(pipe, r);
            else
                r->complete(ERROR_DEVICE_NOT_CONNECTED, 0);
        }
        void cancel(const std::shared_ptr<IoRequest>& r) override
        {
            if (auto p = panel.lock())
                p->cancel(r);
            else
                r->complete(ERROR_OPERATION_ABORTED, 0);
        }
    };

    std::string path;
    mutable std::mutex lock;
    std::condition_variable wake;
    PanelState st;
    bool plugged = false;
    bool silent = false;
    bool stopping = false;
    int wrongSequence = 0, echoOwnCode = 0, statusErrors = 0, busy = 0, initialJunk = 0, oddCodes = 0;
    BYTE statusErrorCode = 0;
    BYTE oddCode = 0;
    BYTE firmware[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE keys[16] = {};
    BYTE dial[16] = {};
    int16_t jogDelta = 0;
    uint32_t counter = 0;
    std::deque<std::vector<BYTE>> bulkIn;
    std::deque<std::vector<BYTE>> records;
    std::deque<std::shared_ptr<IoRequest>> bulkReads;
    std::deque<std::shared_ptr<IoRequest>> interruptReads;
    std::vector<BulkRecord> bulkLog;
    std::function<void(BYTE)> requestHook;
    std::vector<BYTE> byteLog;
    std::map<uint32_t, BYTE> flash;
    std::thread reporter;

    DWORD open(const std::string& name, std::shared_ptr<DeviceFile>& file) override
    {
        Pipe pipe;
        if (name.empty())
            pipe = Control;
        else if (name == "\\0")
            pipe = BulkOut;
        else if (name == "\\1")
            pipe = BulkIn;
        else if (name == "\\2")
            pipe = Interrupt;
        else
            return ERROR_FILE_NOT_FOUND;
        file = std::make_shared<File>(weak_from_this(), pipe);
        return ERROR_SUCCESS;
    }

    // ---- records ---------------------------------------------------------
    std::vector<BYTE> stateRecord()   // lock held
    {
        std::vector<BYTE> r(kRecordSize, 0);
        if (jogDelta != 0)
            ++counter;
        putLe(r.data() + 4, counter, 4);
        std::memcpy(r.data() + 8, keys, 16);
        putLe(dial + 12, uint16_t(jogDelta), 2);
        dial[10] = st.clutchMode;
        std::memcpy(r.data() + 24, dial, 16);
        putLe(r.data() + 40, st.ledOn, 8);
        return r;
    }

    void queueRecord(std::vector<BYTE> r)   // lock held
    {
        if (records.size() >= kMaxQueuedRecords)
            records.pop_front();
        records.push_back(std::move(r));
        serveInterrupt();
    }

    void serveInterrupt()   // lock held
    {
        while (!silent && !records.empty() && !interruptReads.empty()) {
            auto r = interruptReads.front();
            interruptReads.pop_front();
            const auto& rec = records.front();
            const DWORD n = std::min<DWORD>(r->outputLength(), DWORD(rec.size()));
            std::memcpy(r->output(), rec.data(), n);
            records.pop_front();
            r->complete(ERROR_SUCCESS, n);
        }
    }

    void serveBulkIn()   // lock held
    {
        while (!bulkIn.empty() && !bulkReads.empty()) {
            auto r = bulkReads.front();
            bulkReads.pop_front();
            const auto& p = bulkIn.front();
            const DWORD n = std::min<DWORD>(r->outputLength(), DWORD(p.size()));
            std::memcpy(r->output(), p.data(), n);
            byteLog.insert(byteLog.end(), p.begin(), p.begin() + n);
            bulkIn.pop_front();
            r->complete(ERROR_SUCCESS, n);
        }
    }

    void reporterLoop()
    {
        std::unique_lock<std::mutex> g(lock);
        while (!stopping) {
            const auto interval = std::chrono::milliseconds(std::max<int>(1, st.intervalMs));
            wake.wait_for(g, interval, [&] { return stopping; });
            if (stopping)
                break;
            // Periodic reports keep the channel busy only while nothing waits.
            if (plugged && st.reporting && !silent && records.empty())
                queueRecord(stateRecord());
        }
    }

    void pushScriptRecord()   // lock held: one report per change, in order
    {
        if (plugged && !silent)
            queueRecord(stateRecord());
    }

    // ---- requests --------------------------------------------------------
    void dispatch(Pipe pipe, const std::shared_ptr<IoRequest>& r)
    {
        std::lock_guard<std::mutex> g(lock);
        if (!plugged) {
            r->complete(ERROR_DEVICE_NOT_CONNECTED, 0);
            return;
        }
        switch (pipe) {
        case Control:
            control(r);
            break;
        case BulkOut:
            if (r->kind() != IoKind::Write) {
                r->complete(ERROR_INVALID_FUNCTION, 0);
                return;
            }
            bulkWrite(static_cast<const BYTE*>(r->input()), r->inputLength());
            r->complete(ERROR_SUCCESS, r->inputLength());
            serveBulkIn();
            break;
        case BulkIn:
            if (r->kind() != IoKind::Read) {
                r->complete(ERROR_INVALID_FUNCTION, 0);
                return;
            }
            bulkReads.push_back(r);
            serveBulkIn();
            break;
        case Interrupt:
            if (r->kind() != IoKind::Control || r->controlCode() != kGetInterruptData) {
                r->complete(ERROR_INVALID_FUNCTION, 0);
                return;
            }
            interruptReads.push_back(r);
            serveInterrupt();
            break;
        }
    }

    void cancel(const std::shared_ptr<IoRequest>& r)
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto* q : {&bulkReads, &interruptReads})
            q->erase(std::remove(q->begin(), q->end(), r), q->end());
        r->complete(ERROR_OPERATION_ABORTED, 0);
    }

    void control(const std::shared_ptr<IoRequest>& r)   // lock held
    {
        if (r->kind() != IoKind::Control) {
            r->complete(ERROR_INVALID_FUNCTION, 0);
            return;
        }
        switch (r->controlCode()) {
        case kGetDeviceDesc: {
            const BYTE desc[18] = {18, 1, 0x00, 0x02, 0xFF, 0, 0, 64, 0x4E, 0x05, 0x31, 0x02, 0x00, 0x01, 1, 2, 0, 1};
            const DWORD n = std::min<DWORD>(r->outputLength(), 18);
            std::memcpy(r->output(), desc, n);
            r->complete(ERROR_SUCCESS, n);
            return;
        }
        case kGetMiscDesc: {
            const BYTE cfg[9] = {9, 2, 39, 0, 1, 1, 0, 0x80, 50};
            const DWORD n = std::min<DWORD>(r->outputLength(), 9);
            std::memcpy(r->output(), cfg, n);
            r->complete(ERROR_SUCCESS, n);
            return;
        }
        case kAbortPipe:
            ++st.aborts;
            while (!bulkReads.empty()) {
                bulkReads.front()->complete(ERROR_OPERATION_ABORTED, 0);
                bulkReads.pop_front();
            }
            r->complete(ERROR_SUCCESS, 0);
            return;
        case kResetPipe:
            r->complete(ERROR_SUCCESS, 0);
            return;
        default:
            r->complete(ERROR_INVALID_FUNCTION, 0);
        }
    }

    void bulkWrite(const BYTE* p, DWORD n)   // lock held
    {
        bulkLog.push_back({std::vector<BYTE>(p, p + n)});
        byteLog.insert(byteLog.end(), p, p + n);
        if (silent || n < 6 || DWORD(p[5]) + 6 > n)
            return;
        const uint32_t seq = uint32_t(le(p, 4));
        const BYTE code = p[4];
        const BYTE* in = p + 6;
        const BYTE len = p[5];
        if (requestHook)
            requestHook(code);

        if (code == 0x07) {
            for (; initialJunk > 0; --initialJunk)
                bulkIn.push_back(std::vector<BYTE>(13, 0x5A));
            std::vector<BYTE> reply = {0xFF, 0xFF, 0xFF, 0xFF, 0x17, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
            bulkIn.push_back(reply);
            return;
        }
        std::vector<BYTE> reply(6 + size_t(replyLength(code)), 0);
        putLe(reply.data(), seq, 4);
        reply[4] = BYTE(code + 0x10);
        reply[5] = BYTE(replyLength(code));
        BYTE* status = reply.data() + 6;
        BYTE* data = reply.data() + 9;
        if (busy > 0 && busyCapable(code)) {
            --busy;
            status[0] = 2;
        } else if (statusErrors > 0) {
            --statusErrors;
            status[0] = 2;
            status[1] = statusErrorCode;
        } else {
            status[0] = code == 0x06 ? st.firmStatus : 0;
            execute(code, in, len, data);
        }
        if (wrongSequence > 0) {
            --wrongSequence;
            putLe(reply.data(), seq + 1, 4);
        }
        if (echoOwnCode > 0) {
            --echoOwnCode;
            reply[4] = code;
        } else if (oddCodes > 0) {
            --oddCodes;
            reply[4] = oddCode;
        }
        bulkIn.push_back(std::move(reply));
    }

    void execute(BYTE code, const BYTE* in, BYTE len, BYTE* data)   // lock held
    {
        auto need = [len](int n) { return len >= n; };
        switch (code) {
        case 0x00: st.reporting = true; break;
        case 0x01: st.reporting = false; break;
        case 0x04: data[0] = st.reporting ? 1 : 0; break;
        case 0x05: std::memcpy(data, firmware, 8); break;
        case 0x08: break;
        case 0x09: data[0] = 0x21; break;
        case 0x21: st.downloading = true; break;
        case 0x22: if (need(1)) st.downloadBlock = in[0]; break;
        case 0x23:
            if (need(4)) {
                const uint32_t address = uint32_t(le(in, 4));
                for (int i = 4; i < len; ++i)
                    flash[address + uint32_t(i - 4)] = in[i];
            }
            break;
        case 0x24: st.downloading = false; ++st.downloadStops; break;
        case 0x25: st.downloading = false; ++st.downloadCancels; break;
        case 0x40: if (need(8)) st.ledOn = le(in, 8); break;
        case 0x41: if (need(4)) st.ledFlashing = uint32_t(le(in, 4)); break;
        case 0x42: putLe(data, st.ledFlashing, 4); break;
        case 0x43: if (need(1)) st.ledMode = in[0]; break;
        case 0x44: data[0] = st.ledMode; break;
        case 0x45: if (need(8)) st.ledColor = le(in, 8); break;
        case 0x46: if (need(8)) st.ledBlue = le(in, 8); break;
        case 0x47: if (need(8)) st.ledWhite = le(in, 8); break;
        case 0x48: putLe(data, st.ledColor, 8); putLe(data + 8, st.ledBlue, 8); putLe(data + 16, st.ledWhite, 8); break;
        case 0x60: if (need(1)) st.dialMode = in[0]; break;
        case 0x61: data[0] = st.dialMode; break;
        case 0x62: if (need(12)) std::memcpy(st.clickLimit, in, 12); break;
        case 0x63: std::memcpy(data, st.clickLimit, 12); break;
        case 0x64: if (need(12)) std::memcpy(st.dialIntensity, in, 12); break;
        case 0x65: std::memcpy(data, st.dialIntensity, 12); break;
        case 0x66: if (need(4)) st.jogStep = uint32_t(le(in, 4)); break;
        case 0x67: putLe(data, st.jogStep, 4); break;
        case 0x68: if (need(2)) std::memcpy(st.overShoot, in, 2); break;
        case 0x69: std::memcpy(data, st.overShoot, 2); break;
        case 0x6A: if (need(1)) st.clutchMode = in[0]; break;
        case 0x6B: data[0] = st.clutchMode; break;
        case 0x80: if (need(1)) st.intervalMs = in[0]; break;
        case 0x81: data[0] = st.intervalMs; break;
        case 0x82: if (need(17)) std::memcpy(st.beep, in, 17); break;
        case 0x83: for (int i = 0; i < 64; ++i) data[i] = BYTE(i); break;
        case 0x84: if (need(2)) std::memcpy(st.testMode, in, 2); break;
        case 0x85: std::memcpy(data, st.testMode, 2); break;
        case 0x87: if (need(4)) std::memcpy(data, in, 4); break;
        case 0x88: data[0] = st.dipSwitch; break;
        default: break;
        }
    }

    void stopReporter()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            stopping = true;
            wake.notify_all();
        }
        if (reporter.joinable())
            reporter.join();
    }
};

SimPanel::SimPanel(std::string path, BYTE dipSwitch) : m_impl(std::make_shared<Impl>())
{
    m_impl->path = std::move(path);
    m_impl->st.dipSwitch = dipSwitch;
}

SimPanel::~SimPanel()
{
    unplug();
}

const std::string& SimPanel::path() const
{
    return m_impl->path;
}

DWORD SimPanel::plug()
{
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        if (m_impl->plugged)
            return ERROR_ALREADY_EXISTS;
        m_impl->plugged = true;
        m_impl->stopping = false;
        m_impl->st.reporting = false;
    }
    RegisterFileVersion(GetSystemDirectory() + kDriverFileName, 0x00010021, 0x00010007);
    const DWORD rc = AddDeviceInterface(kPanelClass, m_impl->path, m_impl);
    if (rc != ERROR_SUCCESS) {
        std::lock_guard<std::mutex> g(m_impl->lock);
        m_impl->plugged = false;
        return rc;
    }
    m_impl->reporter = std::thread([impl = m_impl.get()] { impl->reporterLoop(); });
    return rc;
}

void SimPanel::unplug()
{
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        if (!m_impl->plugged)
            return;
        m_impl->plugged = false;
        m_impl->records.clear();
        m_impl->bulkIn.clear();
    }
    m_impl->stopReporter();
    RemoveDeviceInterface(m_impl->path);
}

bool SimPanel::plugged() const
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->plugged;
}

void SimPanel::pressKeys(uint32_t mask)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    putLe(m_impl->keys, le(m_impl->keys, 4) | mask, 4);
    m_impl->pushScriptRecord();
}

void SimPanel::releaseKeys(uint32_t mask)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    putLe(m_impl->keys, le(m_impl->keys, 4) & ~uint64_t(mask), 4);
    m_impl->pushScriptRecord();
}

void SimPanel::setKeyBytes(const BYTE* keys16)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    std::memcpy(m_impl->keys, keys16, 16);
    m_impl->pushScriptRecord();
}

void SimPanel::jog(int16_t delta)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->jogDelta = delta;
    m_impl->pushScriptRecord();
}

void SimPanel::lever(uint16_t position)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    putLe(m_impl->dial, position, 2);
    m_impl->pushScriptRecord();
}

void SimPanel::clutch(BYTE state)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->st.clutchMode = state;
    m_impl->pushScriptRecord();
}

void SimPanel::setDialByte(int index, BYTE value)
{
    if (index < 0 || index > 12)
        return;
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->dial[3 + index] = value;
    m_impl->pushScriptRecord();
}

void SimPanel::errorReport(BYTE code)
{
    std::vector<BYTE> r(kRecordSize, 0);
    r[0] = 1;
    r[4] = code;
    std::lock_guard<std::mutex> g(m_impl->lock);
    if (m_impl->plugged && !m_impl->silent)
        m_impl->queueRecord(std::move(r));
}

void SimPanel::injectRecord(const BYTE* record48)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->queueRecord(std::vector<BYTE>(record48, record48 + kRecordSize));
}

void SimPanel::setSilent(bool silent)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->silent = silent;
    if (!silent)
        m_impl->serveInterrupt();
}

void SimPanel::setWrongSequence(int count)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->wrongSequence = count;
}

void SimPanel::setEchoOwnCode(int count)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->echoOwnCode = count;
}

void SimPanel::setOddReplyCode(int count, BYTE code)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->oddCodes = count;
    m_impl->oddCode = code;
}

void SimPanel::setStatusError(int count, BYTE code)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->statusErrors = count;
    m_impl->statusErrorCode = code;
}

void SimPanel::setRequestHook(std::function<void(BYTE code)> hook)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->requestHook = std::move(hook);
}

void SimPanel::setBusy(int count)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->busy = count;
}

void SimPanel::queueStaleBulkIn(int packets)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    for (int i = 0; i < packets; ++i)
        m_impl->bulkIn.push_back(std::vector<BYTE>(16, BYTE(0xA0 + (i & 0x0F))));
    m_impl->serveBulkIn();
}

void SimPanel::setInitialJunk(int packets)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->initialJunk = packets;
}

void SimPanel::setFirmStatus(BYTE status)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->st.firmStatus = status;
}

void SimPanel::setFirmwareVersion(const BYTE* eight)
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    std::memcpy(m_impl->firmware, eight, 8);
}

void SimPanel::clearFaults()
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->silent = false;
    m_impl->wrongSequence = m_impl->echoOwnCode = m_impl->statusErrors = m_impl->busy = m_impl->initialJunk =
        m_impl->oddCodes = 0;
    m_impl->serveInterrupt();
}

PanelState SimPanel::state() const
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->st;
}

std::vector<BulkRecord> SimPanel::bulkLog() const
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->bulkLog;
}

std::vector<BYTE> SimPanel::byteLog() const
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->byteLog;
}

std::map<uint32_t, BYTE> SimPanel::flash() const
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->flash;
}

void SimPanel::clearLogs()
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->bulkLog.clear();
    m_impl->byteLog.clear();
}

int SimPanel::pendingInterruptReads() const
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    return int(m_impl->interruptReads.size());
}

uint32_t keyMask(const std::string& name)
{
    static const std::map<std::string, uint32_t> masks = {
        {"SHIFT", 0x00000004}, {"MENU", 0x00000002}, {"CLEAR", 0x00000020}, {"ENTER", 0x00000080},
        {"RECORD", 0x40000000}, {"PLAY", 0x00200000}, {"F1", 0x00000001}, {"F2", 0x00000100},
        {"F3", 0x00000200}, {"F4", 0x00000400}, {"F5", 0x00000800}, {"F6", 0x00001000},
        {"F7", 0x00002000}, {"F8", 0x00004000}, {"F9", 0x00008000}, {"F10", 0x00000040},
        {"A", 0x00010000}, {"B", 0x00020000}, {"C", 0x00040000}, {"D", 0x00080000},
        {"IN", 0x04000000}, {"OUT", 0x08000000}, {"TAKE", 0x10000000}, {"BROWSE", 0x02000000},
        {"PLST", 0x01000000}, {"MARK", 0x00800000}, {"LAST_CUE", 0x00400000}, {"PRV_CTL", 0x80000000},
    };
    const auto it = masks.find(name);
    return it == masks.end() ? 0 : it->second;
}

} // namespace simpanel
