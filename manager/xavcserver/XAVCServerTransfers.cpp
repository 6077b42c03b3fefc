// Server-to-server transfers, uploads over passive data connections and the
// retrieval of a file from a server.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

#include "PassiveReply.h"
#include "ProtocolSettings.h"
#include "ReplyReader.h"
#include "SiteFrame.h"
#include "XAVCServerClass.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

namespace {

constexpr int32_t kControl = 0;
const char* const kStorage = "InternalStorage1";
constexpr std::size_t kSetInfoRecords = 100;
constexpr std::size_t kCharSuperRecords = 8;
constexpr std::size_t kCharSuperRecordSize = 308;
constexpr int32_t kMaxStillPoints = 300;
constexpr std::size_t kProgressNameSize = 56;

std::atomic<int32_t> g_transferId{0};

std::string Tag(const char* op) { return std::string("XAVCServerClass::") + op; }

// A NUL-terminated text inside a fixed-size field.
bool FieldText(const char* field, std::size_t size, std::string& out) {
    const void* end = std::memchr(field, 0, size);
    if (!end) return false;
    out.assign(field, static_cast<const char*>(end));
    return true;
}

bool IsIPv4(const std::string& host) {
    in_addr a{};
    return ::inet_pton(AF_INET, host.c_str(), &a) == 1;
}

struct KnownAddressBook {
    std::mutex lock;
    std::map<std::string, std::vector<std::string>> extra;
};

KnownAddressBook& AddressBook() {
    static KnownAddressBook book;
    return book;
}

bool SameAddress(const uint8_t address[4], const std::string& host) {
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
    return std::memcmp(&a.s_addr, address, 4) == 0;
}

} // namespace

// ---- known addresses ------------------------------------------------------

void XAVCServerClass::SetKnownAddresses(const std::string& serverHost, const std::vector<std::string>& addresses) {
    KnownAddressBook& book = AddressBook();
    std::lock_guard<std::mutex> g(book.lock);
    if (addresses.empty())
        book.extra.erase(serverHost);
    else
        book.extra[serverHost] = addresses;
}

bool XAVCServerClass::PassiveAddressAllowed(const std::string& sixNumbers, const std::string& serverHost) {
    uint8_t address[4];
    uint16_t port = 0;
    if (!PassiveReply::Numbers(sixNumbers, address, port)) return false;
    if (SameAddress(address, serverHost)) return true;
    KnownAddressBook& book = AddressBook();
    std::lock_guard<std::mutex> g(book.lock);
    const auto it = book.extra.find(serverHost);
    if (it == book.extra.end()) return false;
    for (const std::string& known : it->second)
        if (SameAddress(address, known)) return true;
    return false;
}

// ---- server-to-server transfers ---------------------------------------------

OPER_STATUS XAVCServerClass::Open10G(const std::string& sourceHost, uint8_t sourceModel, const std::string& destHost,
                                     uint8_t destModel, ControlSocket& sender, ControlSocket& receiver) {
    const std::string tag = Tag("Open10G");
    Log(LogInfo, tag, "Called");
    const int32_t first = sender.Open(sourceHost, sourceModel);
    if (first != 0) {
        Log(LogError, tag, "open error");
        return first;
    }
    const int32_t second = receiver.Open(destHost, destModel);
    if (second != 0) {
        Log(LogError, tag, "open error");
        sender.Close();
        return second;
    }
    // The transfer's own connections say nothing about this object's
    // sessions: the connected byte is left alone.
    return 0;
}

bool XAVCServerClass::Close10G(ControlSocket& sender, ControlSocket& receiver) {
    const std::string tag = Tag("Close10G");
    Log(LogInfo, tag, "Called");
    if (!sender.Close()) Log(LogError, tag, "FileTransferSend close error");
    if (!receiver.Close()) Log(LogError, tag, "FileTransferSend close error");
    return true;
}

OPER_STATUS XAVCServerClass::FileTransferWithCallback(const TransferEndpoint& source,
                                                      const TransferEndpoint& destination, TransferIds& ids) {
    const std::string tag = Tag("FileTransferWithCallback");
    Log(LogInfo, tag, "Called");

    std::string sourceHost, sourceName, destHost, destName;
    if (!FieldText(source.host, sizeof source.host, sourceHost) || !IsIPv4(sourceHost) ||
        !FieldText(destination.host, sizeof destination.host, destHost) || !IsIPv4(destHost) ||
        !FieldText(source.fileName, sizeof source.fileName, sourceName) || sourceName.empty() ||
        !IsSafeLineText(sourceName, sizeof source.fileName) ||
        !FieldText(destination.fileName, sizeof destination.fileName, destName) || destName.empty() ||
        !IsSafeLineText(destName, sizeof destination.fileName)) {
        Log(LogError, tag, "invalid transfer end point");
        return 2;
    }

    auto sender = std::make_shared<ControlSocket>();
    auto receiver = std::make_shared<ControlSocket>();
    const OPER_STATUS opened =
        Open10G(sourceHost, source.modelCode, destHost, destination.modelCode, *sender, *receiver);
    if (opened != 0) {
        Log(LogError, tag, "   Open10G failed");
        return opened;
    }

    std::list<std::string> storage;
    if (!sender->StorageSTAT(kStorage, storage)) {
        Log(LogError, tag, "StorageSTAT failed");
        Close10G(*sender, *receiver);
        return 2;
    }
    if (!sender->CWD(kStorage) || !receiver->CWD(kStorage)) {
        Log(LogError, tag, "   sender CWD failed");
        Close10G(*sender, *receiver);
        return 2;
    }

    static const std::string pasv = "PASV\r\n";
    if (sender->WriteCommand(pasv) < int32_t(pasv.size())) {
        Log(LogError, tag, "PASV send error");
        Close10G(*sender, *receiver);
        return 2;
    }
    std::string address;
    {
        ReplyReader reader(*sender, -1);
        std::string line;
        bool found = false;
        while (!found && reader.Next(line) > 0) {
            if (line[0] == '4' || line[0] == '5') break;   // no 227 will follow a refusal
            found = PassiveReply::Parse(line, address);
        }
        if (!found) {
            Log(LogError, tag, "PASV Receive error");
            Close10G(*sender, *receiver);
            return 2;
        }
    }
    // The receiving server will connect wherever PORT says: only a data
    // address of the sending server itself goes on.
    if (!PassiveAddressAllowed(address, sourceHost)) {
        Log(LogError, tag, "PASV address refused");
        Close10G(*sender, *receiver);
        return 2;
    }
    if (!receiver->PORT(address)) {
        Log(LogError, tag, "PORT failed");
        Close10G(*sender, *receiver);
        return 2;
    }

    const bool partial = source.partial != 0;
    int32_t receiveSession = 0;
    const int32_t stored = partial ? receiver->SITESTPP(destName, &receiveSession)
                                   : receiver->STOR(destName, &receiveSession);
    ids.receiveSession = receiveSession;
    if (stored == 1) {
        Log(LogError, tag, "STOR session full");
        Close10G(*sender, *receiver);
        return 1;
    }
    if (stored != 0) {
        Log(LogError, tag, "send STOR failed");
        Close10G(*sender, *receiver);
        return 2;
    }

    int32_t sendSession = 0;
    int32_t sent;
    if (partial) {
        std::string argument = sourceName;
        for (int32_t value : source.range) argument += " " + std::to_string(value);
        sent = sender->SITEREPP(argument, &sendSession);
    } else {
        sent = sender->SITEREPF(sourceName + " 0 0\r\n", &sendSession);
    }
    ids.sendSession = sendSession;
    if (sent != 0) {
        if (sent == 1)
            Log(LogError, tag, "RETR session full");
        else if (sent == 3)
            Log(LogError, tag, "RETR Timewait");
        else
            Log(LogError, tag, "send RETR failed");
        Close10G(*sender, *receiver);
        return sent == 1 || sent == 3 ? sent : 2;
    }

    const int32_t id = ++g_transferId;
    auto thread = std::make_shared<WaitThread>(id, sender, receiver,
                                               [this](int32_t i, int32_t result) { CallbackCatcher(i, result); });
    {
        // In the list before it runs, so that its end always finds its entry.
        std::lock_guard<std::mutex> g(m_threadListLock);
        m_threadList[id] = thread;
    }
    WaitThread::Start(thread);
    ids.id = id;
    return 0;
}

int32_t XAVCServerClass::QueryTransferProgress(uint8_t selector, const std::string& name) {
    uint8_t reply[SiteFrame::kReplySize];
    std::memset(reply, 0, sizeof reply);
    const std::vector<uint8_t> frame = SiteFrame::Build(0xF1, 0x30, {selector});
    if (!SiteCmdSend(frame.data(), int32_t(frame.size()), reply, kControl, 1)) return -2;
    for (std::size_t at : {std::size_t(7), std::size_t(66), std::size_t(125), std::size_t(184)}) {
        const char* text = reinterpret_cast<const char*>(reply + at + 1);
        const void* end = std::memchr(text, 0, kProgressNameSize);
        const std::size_t length = end ? std::size_t(static_cast<const char*>(end) - text) : kProgressNameSize;
        if (length == name.size() && name.compare(0, length, text, length) == 0) return reply[at];
    }
    return -1;
}

int32_t XAVCServerClass::GetTransferProgress(const std::string& fileName) {
    Log(LogInfo, Tag("GetTransferProgress"), "Called");
    int32_t progress = QueryTransferProgress(0x0F, fileName);
    if (progress >= 0) return progress;
    if (progress == -2) return 0;
    progress = QueryTransferProgress(0xF0, fileName);
    return progress >= 0 ? progress : 0;
}

bool XAVCServerClass::AbortTransfer(int32_t dataSession) {
    const std::string tag = Tag("AbortTransfer");
    Log(LogInfo, tag, "Data session no " + std::to_string(dataSession));
    return PrimaryControl.ABOR(dataSession);
}

// ---- uploads ----------------------------------------------------------------

bool XAVCServerClass::Upload(const std::string& tag, const std::string& verb, const std::string& argument,
                             const uint8_t* data, std::size_t size, const char* openFailure, const char* sendFailure,
                             const char* replyFailure) {
    // Everything that goes into the command line is checked before the data
    // connection is asked for, so a bad text sends nothing at all.
    const std::string body = "SITE " + verb + " " + argument;
    if (!IsSafeLineText(body, std::size_t(kMaxCommandLine - 2)) || (size > 0 && !data) ||
        size > std::size_t(INT32_MAX)) {
        Log(LogError, tag, "invalid argument");
        return false;
    }
    auto socket = std::make_shared<DataSocket>(&PrimaryControl);
    if (!socket->Open()) {
        Log(LogError, tag, openFailure);
        return false;
    }
    if (!PrimaryControl.SITEHelper(argument + "\r\n", verb)) {
        Log(LogError, tag, sendFailure);
        socket->Close();
        return false;
    }
    bool written = true;
    if (size > 0 &&
        socket->WriteLine(reinterpret_cast<const char*>(data), int32_t(size)) != int32_t(size)) {
        Log(LogError, tag, "data write error");
        written = false;
    }
    socket->Close();
    // The final reply is read even after a failed write, so that it cannot
    // be taken later for the answer to another command.
    if (!PrimaryControl.WaitResponseCode("200 ")) {
        if (written) Log(LogError, tag, replyFailure);
        return false;
    }
    return written;
}

bool XAVCServerClass::VflTransfer(uint8_t port, int32_t length, const std::string& fileName,
                                  const std::string& cueUpTimecode, const uint8_t* data, uint8_t variableLength) {
    const std::string tag = Tag("VflTransfer");
    Log(LogInfo, tag, "Called");
    if (length < 0 || !IsSafeLineText(fileName, kMaxCommandLine) || !IsSafeLineText(cueUpTimecode, kMaxCommandLine)) {
        Log(LogError, tag, "invalid argument");
        return false;
    }
    if (port >= 8 || !m_portStatus[port].IsDecPort()) {
        Log(LogError, tag, "not Dec Port");
        return false;
    }
    if (!StorageGuard(tag.c_str())) return false;
    const std::string argument =
        fileName + " " + std::to_string(port) + " 0 0 1 0 " + cueUpTimecode + " 00000000";
    return Upload(tag, variableLength ? "VLSV" : "VLSP", argument, data, std::size_t(length),
                  "Data socket open failed", "Command send error", "200 Command Okay receive error");
}

bool XAVCServerClass::VflOverwrite(uint8_t port, int32_t length, const std::string& fileName, int32_t editPoint,
                                   const uint8_t* data) {
    const std::string tag = Tag("VflOverwrite");
    Log(LogInfo, tag, "Called");
    if (length < 0 || !IsSafeLineText(fileName, kMaxCommandLine)) {
        Log(LogError, tag, "invalid argument");
        return false;
    }
    if (port >= 8 || !m_portStatus[port].IsDecPort()) {
        Log(LogError, tag, "not Dec Port");
        return false;
    }
    if (!StorageGuard(tag.c_str())) return false;
    const std::string argument = fileName + " " + std::to_string(port) + " " + std::to_string(editPoint);
    return Upload(tag, "VLAO", argument, data, std::size_t(length), "Data socket open failed",
                  "Command send error", "200 Command Okay receive error");
}

bool XAVCServerClass::CutOutListTransfer(uint8_t port, int32_t offsetFrame, int32_t length, int32_t dataSize,
                                         const std::string& fileName, const uint8_t* data) {
    const std::string tag = Tag("CutOutListTransfer");
    Log(LogInfo, tag, "Called");
    if (dataSize < 0) {
        Log(LogError, tag, "invalid argument");
        return false;
    }
    if (port >= 8 || !m_portStatus[port].IsDecPort()) {
        Log(LogError, tag, "Not DEC port");
        return false;
    }
    const std::string argument = fileName + " " + std::to_string(port) + " 0 " + std::to_string(offsetFrame) + " " +
                                 std::to_string(length) + " 1";
    return Upload(tag, "CORP", argument, data, std::size_t(dataSize), "connect error", "command send error",
                  "200 Command Okay receive error");
}

bool XAVCServerClass::CutOutRtTableTransfer(uint8_t port, int32_t commandVersion, int32_t dataSize,
                                            const std::string& fileName, const uint8_t* data) {
    const std::string tag = Tag("CutOutRtTableTransfer");
    Log(LogInfo, tag, "Called");
    if (dataSize < 0) {
        Log(LogError, tag, "invalid argument");
        return false;
    }
    if (port >= 8 || !m_portStatus[port].IsDecPort()) {
        Log(LogError, tag, "Not DEC port");
        return false;
    }
    const std::string argument =
        fileName + " " + std::to_string(port) + " 0 1 " + std::to_string(commandVersion) + " 1";
    return Upload(tag, "CORT", argument, data, std::size_t(dataSize), "connect error", "command send error",
                  "200 Command Okay receive error");
}

bool XAVCServerClass::SetStillPoints(uint8_t port, int32_t points, int32_t dataSize, const std::string& fileName,
                                     const uint8_t* data) {
    const std::string tag = Tag("SetStillPoints");
    Log(LogInfo, tag, "Called");
    if (dataSize < 0) {
        Log(LogError, tag, "invalid argument");
        return false;
    }
    const int32_t announced = points > kMaxStillPoints ? kMaxStillPoints : points;
    const std::string argument = std::to_string(port) + " " + std::to_string(announced) + " 0 0 " + fileName;
    return Upload(tag, "SPDL", argument, data, std::size_t(dataSize), "Data socket open failed.",
                  "SITE SPDL Send Command Error.", "Command receive error");
}

bool XAVCServerClass::SetQVRCharSuper(uint8_t portBitmap1, uint8_t portBitmap2, const std::string& fileName,
                                      const std::vector<uint8_t>& records) {
    const std::string tag = Tag("SetQVRCharSuper");
    Log(LogInfo, tag, "Called");
    const std::size_t count = records.size() / kCharSuperRecordSize;
    if (records.size() % kCharSuperRecordSize != 0 || count < 1 || count > kCharSuperRecords) {
        Log(LogError, tag, "Failed. Set Info Size Out of Bounds.");
        return false;
    }
    const std::string argument = std::to_string(portBitmap1) + " " + std::to_string(portBitmap2) + " " + fileName;
    return Upload(tag, "SPCS", argument, records.data(), records.size(), "Data socket open failed.",
                  "SITE SPCS Send Command Error.", "Command receive error");
}

bool XAVCServerClass::SetInfoTransfer(const std::vector<SetInfoEntry>& entries) {
    const std::string tag = Tag("SetInfoTransfer");
    Log(LogInfo, tag, "Called");
    if (entries.empty() || entries.size() > kSetInfoRecords) {
        Log(LogError, tag, "Failed. Set Info Size Out of Bounds.");
        return false;
    }
    // Always the whole block: the records, then zero bytes.
    std::vector<uint8_t> block(kSetInfoRecords * sizeof(SetInfoEntry), 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::memcpy(block.data() + i * sizeof(SetInfoEntry), entries[i].bytes, sizeof(SetInfoEntry));
    return Upload(tag, "SIDL", "sidl.bin", block.data(), block.size(), "Data socket open failed.",
                  "'SITE SIDL' Send Command Error.", "200 Command Okay receive error");
}

// ---- textual SITE commands -------------------------------------------------

bool XAVCServerClass::SetQVRCharSuperInOut(uint8_t port, int32_t in, int32_t out, int32_t splitIn, int32_t splitOut) {
    const std::string tag = Tag("SetQVRCharSuperInOut");
    Log(LogInfo, tag, "Called");
    const std::string argument = std::to_string(port) + " " + std::to_string(in) + " " + std::to_string(out) + " " +
                                 std::to_string(splitIn) + " " + std::to_string(splitOut) + "\r\n";
    if (PrimaryControl.SITESPIO(argument)) return true;
    Log(LogError, tag, "command failed");
    return false;
}

bool XAVCServerClass::ModifyClipTc(const std::string& fileName, const std::string& target, const std::string& source) {
    const std::string tag = Tag("ModifyClipTc");
    Log(LogInfo, tag, "Called");
    const std::string body = fileName + " 1 " + target + " " + source;
    if (!IsSafeLineText(body, std::size_t(kMaxCommandLine) - 12)) {
        Log(LogError, tag, "invalid argument");
        return false;
    }
    if (PrimaryControl.SITEMDTC(body + "\r\n")) return true;
    Log(LogError, tag, "command failed");
    return false;
}

bool XAVCServerClass::VflNextSkip(uint8_t port, int32_t jumpType, int32_t& startFrame, int32_t& cutFrame) {
    const std::string tag = Tag("VflNextSkip");
    Log(LogInfo, tag, "Called");
    int32_t start = 0, cut = 0;
    if (!PrimaryControl.SITENXSP(std::to_string(port) + " " + std::to_string(jumpType) + "\r\n", start, cut)) {
        Log(LogError, tag, "command failed");
        return false;
    }
    startFrame = start;
    cutFrame = cut;
    return true;
}

// ---- retrieval ------------------------------------------------------------

bool XAVCServerClass::SiteRetn(const std::string& serverPath, int32_t startFrameOffset, const std::string& fileId,
                               const std::string& outputPath) {
    const std::string tag = Tag("SiteRetn");
    Log(LogInfo, tag, "Called");
    const std::string argument = serverPath + " " + fileId + " " + std::to_string(startFrameOffset);
    if (!IsSafeLineText(argument, std::size_t(kMaxCommandLine) - 12) || outputPath.empty()) {
        Log(LogError, tag, "invalid argument");
        return false;
    }
    // The file is written under a temporary name beside the output and
    // takes its name only when the whole transfer ended well.
    std::string temp = outputPath + ".XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
        Log(LogError, tag, "output file open error");
        return false;
    }
    ::fchmod(fd, 0644);
    auto discard = [&] {
        ::close(fd);
        ::unlink(temp.c_str());
    };

    auto socket = std::make_shared<DataSocket>(&PrimaryControl);
    if (!socket->Open()) {
        Log(LogError, tag, "Data socket open error");
        discard();
        return false;
    }
    if (!PrimaryControl.SITERETN(argument + "\r\n")) {
        Log(LogError, tag, "Command send error");
        socket->Close();
        discard();
        return false;
    }
    // A one-frame file: its size and the time it may take are capped, so a
    // server that streams without end or drips its bytes cannot hold the
    // session (and the caller's lock around it) or fill the disk.
    const ProtocolSettings settings = GetProtocolSettings();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.retrieveDeadlineMs);
    std::size_t received = 0;
    bool ok = true;
    std::vector<char> block(65535);
    for (;;) {
        // Rounded up, so that a read cut short by the deadline ends past it.
        const int64_t leftUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                   deadline - std::chrono::steady_clock::now()).count();
        const int64_t left = (leftUs + 999) / 1000;
        if (leftUs <= 0) {
            Log(LogError, tag, "retrieval deadline passed");
            ok = false;
            break;
        }
        const int32_t n = socket->ReadBlock(block.data(), int32_t(block.size()),
                                            int32_t(std::min<int64_t>(left, settings.readTimeoutMs)));
        if (n == 0) break;
        if (n < 0) {
            Log(LogError, tag, std::chrono::steady_clock::now() >= deadline ? "retrieval deadline passed" : "recv error");
            ok = false;
            break;
        }
        received += std::size_t(n);
        if (received > settings.maxRetrieveBytes) {
            Log(LogError, tag, "retrieved file too large");
            ok = false;
            break;
        }
        for (int32_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, block.data() + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                Log(LogError, tag, WithCode("output file write error", errno));
                ok = false;
                break;
            }
            done += int32_t(w);
        }
        if (!ok) break;
    }
    socket->Close();
    if (::close(fd) != 0) {
        Log(LogError, tag, WithCode("output file write error", errno));
        ok = false;
    }
    if (!PrimaryControl.WaitResponseCode("226 ")) {
        Log(LogError, tag, "Transfer complete response recv error");
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), outputPath.c_str()) != 0) {
        Log(LogError, tag, WithCode("output file rename error", errno));
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

} // namespace XAVCServer
