#include "CTpxRediViroruzDownload.h"

#include "CTpxRediViroruzBulkCtrl.h"
#include "KhErrLogApi.h"
#include "PathText.h"
#include "platform/NativePath.h"
#include "platform/WaitScale.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

const BYTE kInitialRequest[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;   // any other character counts as 0
}

uint32_t hexNumber(const char* text, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v * 16 + uint32_t(hexValue(text[i]));
    return v;
}

// Busy rule of the download commands: 0-1 ready, 2-3 busy, else the error.
HRESULT busyRule(const BulkCommandPacket& reply)
{
    if (reply.status() < 2)
        return 0;
    if (reply.status() < 4)
        return TPX_S_BUSY;
    return static_cast<HRESULT>(0x8000D400u | reply.errorCode());
}

} // namespace

// ---- download controller -------------------------------------------------

CTpxRediViroruzDownloadCtrl& CTpxRediViroruzDownloadCtrl::instance()
{
    // One per process for the life of the library; it is left to the end of
    // the process so that nothing it holds outlives the device layer.
    static CTpxRediViroruzDownloadCtrl* ctrl = new CTpxRediViroruzDownloadCtrl;
    return *ctrl;
}

CTpxRediViroruzDownloadCtrl::~CTpxRediViroruzDownloadCtrl()
{
    if (m_open)
        m_central.Uninitialize();
}

HRESULT CTpxRediViroruzDownloadCtrl::Initialize()
{
    HRESULT hr = m_central.Initialize();
    if (hr >= 0) {
        m_open = true;
        hr = PutInitialCommand();
    }
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::Initialize() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownloadCtrl::InitializeForAddPanel(const PanelDeviceInfo* info)
{
    HRESULT hr = m_central.InitializeForAddPanel(info);
    if (hr >= 0) {
        m_open = true;
        hr = PutInitialCommand();
    }
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::Initialize() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownloadCtrl::Uninitialize()
{
    const HRESULT hr = m_central.Uninitialize();
    m_open = false;
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::Uninitialize() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownloadCtrl::PutInitialCommand()
{
    HRESULT hr = m_central.WriteData(kInitialRequest, sizeof kInitialRequest);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::PutInitialCommand() hr=[%08X]", unsigned(hr));
        return hr;
    }
    for (int i = 0; i < kMaxInitialReplies; ++i) {
        BYTE reply[13] = {};
        hr = m_central.ReadData(reply, sizeof reply);
        if (hr < 0) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::PutInitialCommand() hr=[%08X]",
                     unsigned(hr));
            return hr;
        }
        if (reply[0] == 0xFF && reply[1] == 0xFF && reply[2] == 0xFF && reply[3] == 0xFF && reply[4] == 0x17 &&
            reply[9] == 0xFF && reply[10] == 0xFF && reply[11] == 0xFF && reply[12] == 0xFF)
            return 0;
    }
    // A panel that never answers the initial request in step is not ready.
    idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::PutInitialCommand() hr=[%08X]",
             unsigned(TPX_E_INITIAL_REPLY));
    return TPX_E_INITIAL_REPLY;
}

HRESULT CTpxRediViroruzDownloadCtrl::PutCommand(BulkCommandPacket& request, BulkCommandPacket& reply)
{
    request.setSequence(CTpxRediViroruzBulkCtrl::nextSequence(m_sequence));
    const BYTE expected = reply.length();
    HRESULT hr = m_central.WriteData(request.bytes, DWORD(request.length()) + kBulkHeaderSize);
    if (hr >= 0) {
        if (request.code() == 0x22)
            std::this_thread::sleep_for(std::chrono::milliseconds(platform::ScaledWait(kExternalFlashPauseMs)));
        hr = m_central.ReadData(reply.bytes, DWORD(expected) + kBulkHeaderSize);
    }
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::PutCommand() hr=[%08X]", unsigned(hr));
        return hr;
    }
    if (reply.sequence() != request.sequence()) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::PutCommand() BulkOutSeqNo=[%d], "
                 "BulkInSeqNo=[%d] hr=[%08X]",
                 int(request.sequence()), int(reply.sequence()), unsigned(TPX_E_SEQUENCE));
        return TPX_E_SEQUENCE;
    }
    if (reply.code() == request.code()) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::PutCommand() hr=[%08X]",
                 unsigned(TPX_E_REPLY_CODE));
        return TPX_E_REPLY_CODE;
    }
    return 0;
}

HRESULT CTpxRediViroruzDownloadCtrl::busyCommand(const char* op, BYTE code, const BYTE* payload, BYTE length)
{
    BulkCommandPacket request = BulkCommandPacket::request(code, payload, length);
    BulkCommandPacket reply = BulkCommandPacket::reply(3);
    HRESULT hr = PutCommand(request, reply);
    if (hr >= 0)
        hr = busyRule(reply);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadCtrl::%s() hr=[%08X]", op, unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownloadCtrl::plainCommand(const char* op, BYTE code, BYTE replyLength,
                                                  BulkCommandPacket& reply)
{
    BulkCommandPacket request = BulkCommandPacket::request(code);
    reply = BulkCommandPacket::reply(replyLength);
    HRESULT hr = PutCommand(request, reply);
    if (hr >= 0)
        hr = replyStatusResult(reply);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> %s() hr=[%08X]", op, unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownloadCtrl::DownloadInitialize()
{
    BulkCommandPacket reply;
    return plainCommand("CTpxRediViroruzDownloadCtrl::PutIntrStop", 0x01, 3, reply);
}

HRESULT CTpxRediViroruzDownloadCtrl::GetCompletionCheck()
{
    return busyCommand("GetCompletionCheck", 0x03, nullptr, 0);
}

HRESULT CTpxRediViroruzDownloadCtrl::GetDIPSwitch(BYTE* value)
{
    BulkCommandPacket reply;
    const HRESULT hr = plainCommand("CTpxRediViroruzLed::GetDIPSwitch", 0x88, 4, reply);
    if (hr >= 0 && value)
        *value = reply.data()[0];
    return hr;
}

HRESULT CTpxRediViroruzDownloadCtrl::GetFirmStatus(int32_t* value, BYTE* status)
{
    BulkCommandPacket reply;
    const HRESULT hr = plainCommand("CTpxRediViroruzDownloadCtrl::GetFirmStatus", 0x06, 3, reply);
    if (hr >= 0) {
        if (value)
            *value = 0;
        if (status)
            *status = reply.status();
    }
    return hr;
}

HRESULT CTpxRediViroruzDownloadCtrl::PutDownloadStart()
{
    return busyCommand("PutDownloadStart", 0x21, nullptr, 0);
}

HRESULT CTpxRediViroruzDownloadCtrl::PutExternalFlash(BYTE block)
{
    return busyCommand("PutExternalFlash", 0x22, &block, 1);
}

HRESULT CTpxRediViroruzDownloadCtrl::PutDownloadData(BYTE count, uint32_t address, const BYTE* data)
{
    // One exchange carries at most 118 data bytes: more would overrun the
    // payload, whoever the caller is.
    if (count > kMaxDataPerCommand)
        return TPX_E_FILE_LENGTH;
    if (count && !data)
        return TPX_E_POINTER;
    BYTE payload[4 + kMaxDataPerCommand];
    for (int i = 0; i < 4; ++i)
        payload[i] = BYTE(address >> (8 * i));
    std::memcpy(payload + 4, data, count);
    return busyCommand("PutDownloadData", 0x23, payload, BYTE(4 + count));
}

HRESULT CTpxRediViroruzDownloadCtrl::PutDownloadStop()
{
    return busyCommand("PutDownloadStop", 0x24, nullptr, 0);
}

HRESULT CTpxRediViroruzDownloadCtrl::PutDownloadCancel()
{
    BulkCommandPacket reply;
    return plainCommand("CTpxRediViroruzDownloadCtrl::PutDownloadCancel", 0x25, 3, reply);
}

// ---- S-record file -------------------------------------------------------

HRESULT CTpxRediViroruzDownloadFile::Initialize(const std::string& path)
{
    Close();
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::Initialize()  hr=[%X] ErrorCode=[%d]",
                 unsigned(TPX_E_FILE_OPEN), errno);
        return TPX_E_FILE_OPEN;
    }
    long size = -1;
    if (std::fseek(m_file, 0, SEEK_END) == 0)
        size = std::ftell(m_file);
    if (size < 0 || size > 0xFFFFFFFFL || std::fseek(m_file, 0, SEEK_SET) != 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::Initialize()  hr=[%X] ErrorCode=[%d]",
                 unsigned(TPX_E_FILE_SIZE), errno);
        Close();
        return TPX_E_FILE_SIZE;
    }
    m_size = uint32_t(size);
    return 0;
}

void CTpxRediViroruzDownloadFile::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool CTpxRediViroruzDownloadFile::readChars(char* out, size_t n, size_t& got)
{
    got = m_file ? std::fread(out, 1, n, m_file) : 0;
    return m_file && !std::ferror(m_file);
}

HRESULT CTpxRediViroruzDownloadFile::GetDownloadRecordeInfo(uint32_t& address, int& addressDigits, int& dataDigits,
                                                            SRecordClass& cls, uint32_t& sum)
{
    char head[4];
    size_t got = 0;
    if (!readChars(head, 4, got)) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::GetDownloadRecordeInfo() hr=[%X], ErrorCode=[%d]",
                 unsigned(TPX_E_FILE_READ), errno);
        return TPX_E_FILE_READ;
    }
    if (got == 0)
        return TPX_S_END_OF_FILE;
    const char type = got > 1 ? head[1] : '\0';
    if (head[0] != 'S' || !(type == '0' || type == '1' || type == '2' || type == '3' || type == '7' ||
                            type == '8' || type == '9')) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::GetDownloadRecordeInfo() hr=[%08X]",
                 unsigned(TPX_E_FILE_FORMAT));
        return TPX_E_FILE_FORMAT;
    }
    switch (type) {
    case '0': addressDigits = 4; cls = SRecordClass::Header; break;
    case '1': addressDigits = 4; cls = SRecordClass::Data; break;
    case '2': addressDigits = 6; cls = SRecordClass::Data; break;
    case '3': addressDigits = 8; cls = SRecordClass::Data; break;
    case '7': addressDigits = 8; cls = SRecordClass::End; break;
    case '8': addressDigits = 6; cls = SRecordClass::End; break;
    default: addressDigits = 4; cls = SRecordClass::End; break;
    }
    const uint32_t count = hexNumber(head + 2, got > 2 ? got - 2 : 0);
    dataDigits = int(2 * count) - addressDigits - 2;
    // A count too small to hold its own address and checksum is malformed.
    if (dataDigits < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::GetDownloadRecordeInfo() hr=[%08X]",
                 unsigned(TPX_E_FILE_FORMAT));
        return TPX_E_FILE_FORMAT;
    }
    sum = count;
    char digits[8];
    if (!readChars(digits, size_t(addressDigits), got)) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::GetDownloadRecordeInfo()  hr=[%X], ErrorCode=[%d]",
                 unsigned(TPX_E_FILE_READ), errno);
        return TPX_E_FILE_READ;
    }
    if (got == 0)
        return TPX_S_END_OF_FILE;
    address = hexNumber(digits, got);
    for (int i = 0; i < addressDigits / 2; ++i)
        sum += (address >> (8 * i)) & 0xFF;
    return 0;
}

HRESULT CTpxRediViroruzDownloadFile::GetDownloadData(int dataDigits, BYTE* out, uint32_t& sum)
{
    if (dataDigits > 256) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::GetDownloadData() hr=[%08X]",
                 unsigned(TPX_E_POINTER));
        return TPX_E_POINTER;
    }
    if (dataDigits == 0)
        return 0;
    char digits[256];
    size_t got = 0;
    if (!readChars(digits, size_t(dataDigits), got)) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::GetDownloadData() hr=[%X], ErrorCode=[%d]",
                 unsigned(TPX_E_FILE_READ), errno);
        return TPX_E_FILE_READ;
    }
    if (got == 0)
        return TPX_S_END_OF_FILE;
    for (int i = 0; i < dataDigits / 2; ++i) {
        out[i] = BYTE(size_t(2 * i + 1) < got ? hexNumber(digits + 2 * i, 2) : 0);
        sum += out[i];
    }
    return 0;
}

HRESULT CTpxRediViroruzDownloadFile::GetRecordCheckSumCode(BYTE& checksum)
{
    char tail[4];
    size_t got = 0;
    if (!readChars(tail, 4, got)) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownloadFile::GetRecordCheckSumCode() hr=[%X], ErrorCode=[%d]",
                 unsigned(TPX_E_FILE_READ), errno);
        return TPX_E_FILE_READ;
    }
    if (got == 0)
        return TPX_S_END_OF_FILE;
    checksum = BYTE(hexNumber(tail, got < 2 ? got : 2));
    return 0;
}

// ---- download manager ----------------------------------------------------

CTpxRediViroruzDownload::~CTpxRediViroruzDownload()
{
    m_file.Close();
}

bool CTpxRediViroruzDownload::addressOffset(uint32_t kind, uint32_t block, uint32_t& offset)
{
    if (kind == 0) {
        offset = 0;
        return true;
    }
    if (kind != 1)
        return false;
    uint32_t blockOffset = 0;
    if (block >= 1 && block <= 7)
        blockOffset = block * 0x10000;
    else if (block == 8)
        blockOffset = 0x78000;
    else if (block == 9)
        blockOffset = 0x7A000;
    else if (block == 10)
        blockOffset = 0x7C000;
    offset = 0x800000 + blockOffset;
    return true;
}

HRESULT CTpxRediViroruzDownload::Initialize()
{
    return CTpxRediViroruzDownloadCtrl::instance().Initialize();
}

HRESULT CTpxRediViroruzDownload::InitializeForAddPanel(const PanelDeviceInfo* info)
{
    const HRESULT hr = CTpxRediViroruzDownloadCtrl::instance().InitializeForAddPanel(info);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::InitializeForAddPanel() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownload::Release()
{
    const HRESULT hr = CTpxRediViroruzDownloadCtrl::instance().Uninitialize();
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::Release() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownload::GetDownloadTransDataSize(uint32_t* out)
{
    if (!out)
        return TPX_E_POINTER;
    std::lock_guard<CKhCriticalSection> g(m_lock);
    *out = m_transferred;
    return 0;
}

HRESULT CTpxRediViroruzDownload::CancelDownload()
{
    std::lock_guard<CKhCriticalSection> g(m_lock);
    m_state = kCancelRequested;
    return 0;
}

HRESULT CTpxRediViroruzDownload::GetFirmStatus(int32_t* value, BYTE* status)
{
    const HRESULT hr = CTpxRediViroruzDownloadCtrl::instance().GetFirmStatus(value, status);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::GetFirmStatus() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownload::GetDIPSwitch(BYTE* value)
{
    const HRESULT hr = CTpxRediViroruzDownloadCtrl::instance().GetDIPSwitch(value);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::GetDIPSwitch() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownload::DownloadInitialize()
{
    const HRESULT hr = CTpxRediViroruzDownloadCtrl::instance().DownloadInitialize();
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::DownloadInitialize() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownload::waitWhileBusy(HRESULT result)
{
    CTpxRediViroruzDownloadCtrl& ctrl = CTpxRediViroruzDownloadCtrl::instance();
    for (int checks = 0; result == TPX_S_BUSY && checks < kMaxCompletionChecks; ++checks)
        result = ctrl.GetCompletionCheck();
    // A panel still busy after every check has not done the work.
    return result == TPX_S_BUSY ? TPX_E_BUSY_TIMEOUT : result;
}

HRESULT CTpxRediViroruzDownload::sendNextRecord()
{
    uint32_t address = 0, sum = 0;
    int addressDigits = 0, dataDigits = 0;
    SRecordClass cls = SRecordClass::Header;
    HRESULT hr = m_file.GetDownloadRecordeInfo(address, addressDigits, dataDigits, cls, sum);
    BYTE data[128] = {};
    BYTE checksum = 0;
    if (hr == 0) {
        address += m_offset;
        hr = m_file.GetDownloadData(dataDigits, data, sum);
    }
    if (hr == 0)
        hr = m_file.GetRecordCheckSumCode(checksum);
    if (hr == 0 && checksum != BYTE(~sum & 0xFF))
        hr = TPX_E_FILE_CHECKSUM;
    if (hr == 0 && cls == SRecordClass::Data) {
        // At most 118 data bytes fit one command: longer records go in parts.
        const int total = dataDigits / 2;
        for (int done = 0; done < total && hr == 0;) {
            const int part = std::min(total - done, kMaxDataPerCommand);
            hr = waitWhileBusy(CTpxRediViroruzDownloadCtrl::instance().PutDownloadData(
                BYTE(part), address + uint32_t(done), data + done));
            done += part;
        }
    }
    if (hr == TPX_S_END_OF_FILE)
        return hr;
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::PutDownloadData() hr=[%08X]", unsigned(hr));
        return hr;
    }
    std::lock_guard<CKhCriticalSection> g(m_lock);
    m_transferred += uint32_t(addressDigits + dataDigits + 8);
    return 0;
}

HRESULT CTpxRediViroruzDownload::ExecuteDownload(uint32_t kind, const char16_t* path, uint32_t block)
{
    {
        std::lock_guard<CKhCriticalSection> g(m_lock);
        m_transferred = 0;
        m_state = kRunning;
    }
    if (!path) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::ExecuteDownload() hr=[%08X]",
                 unsigned(TPX_E_POINTER));
        return TPX_E_POINTER;
    }
    size_t n = 0;
    while (path[n])
        ++n;
    const HRESULT hr = run(kind, platform::nativePath(utf16ToUtf8(path, n)), block);
    m_file.Close();
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::ExecuteDownload() hr=[%08X]", unsigned(hr));
    return hr;
}

HRESULT CTpxRediViroruzDownload::run(uint32_t kind, const std::string& path, uint32_t block)
{
    HRESULT hr = m_file.Initialize(path);
    if (hr < 0)
        return hr;
    if (!addressOffset(kind, block, m_offset))
        return TPX_E_FILE_FORMAT;
    CTpxRediViroruzDownloadCtrl& ctrl = CTpxRediViroruzDownloadCtrl::instance();
    hr = waitWhileBusy(ctrl.PutDownloadStart());
    if (hr < 0)
        return hr;
    // From here on the panel is in a download: a failure cancels it there
    // too, so the panel is not left waiting for data.
    auto failed = [&ctrl](HRESULT code) {
        ctrl.PutDownloadCancel();
        return code;
    };
    hr = waitWhileBusy(ctrl.PutExternalFlash(BYTE(block)));
    if (hr < 0)
        return failed(hr);
    for (;;) {
        uint32_t state;
        {
            std::lock_guard<CKhCriticalSection> g(m_lock);
            state = m_state;
        }
        if (state == kRunning) {
            hr = sendNextRecord();
            if (hr == TPX_S_END_OF_FILE) {
                std::lock_guard<CKhCriticalSection> g(m_lock);
                if (m_state == kRunning)
                    m_state = kEndOfFile;
            } else if (hr < 0) {
                return failed(hr);
            }
        } else if (state == kEndOfFile) {
            uint32_t transferred;
            {
                std::lock_guard<CKhCriticalSection> g(m_lock);
                transferred = m_transferred;
            }
            if (transferred != m_file.size()) {
                idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::GetDownloadFileSize() hr=[%08X]",
                         unsigned(TPX_E_FILE_LENGTH));
                return failed(TPX_E_FILE_LENGTH);
            }
            hr = waitWhileBusy(ctrl.PutDownloadStop());
            return hr < 0 ? failed(hr) : hr;
        } else if (state == kCancelRequested) {
            hr = ctrl.PutDownloadCancel();
            if (hr < 0)
                return hr;
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzDownload::ExecuteDownload() hr=[%08X]",
                     unsigned(TPX_S_DOWNLOAD_CANCELLED));
            return TPX_S_DOWNLOAD_CANCELLED;
        }
    }
}
