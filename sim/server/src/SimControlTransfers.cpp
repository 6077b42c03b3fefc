// Data-connection commands of the simulated server: server-to-server
// transfers (both sides), retrieval of a file, SITE uploads, ABOR, STAT and
// CWD, with the faults the model asks for.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

#include "SimControlServer.h"

#include "SimDataDigest.h"

namespace {

constexpr int kDataAcceptMs = 5000;      // waiting for the data connection
constexpr int kDataIdleMs = 5000;        // a data connection silent this long is dead
constexpr int kPauseLimitMs = 30000;     // a paused transfer goes on by itself after this
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kMaxUpload = 64u << 20;
constexpr std::size_t kKeepBytes = 32u << 20;     // received files kept byte for byte up to this size
const char* const kStorage = "InternalStorage1";

bool Begins(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

void SetSendTimeout(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void PutSize(uint8_t out[8], uint64_t size) {
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(size >> (8 * (7 - i)));
}

uint64_t GetSize(const uint8_t in[8]) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
    return v;
}

int Percent(uint64_t done, uint64_t total) { return total ? int(done * 100 / total) : 100; }

} // namespace

bool SimControlServer::Reply(Session& s, const std::string& text) {
    return SimDataChannel::SendAll(s.fd, text.data(), text.size());
}

int SimControlServer::OpenDataConnection(Session& s) {
    if (s.active) {
        s.active = false;
        return SimDataChannel::Connect(s.activeHost, s.activePort, kDataAcceptMs);
    }
    if (!s.data.Listening()) return -1;
    return s.data.Accept(kDataAcceptMs, [this] { return m_stop.load(); });
}

bool SimControlServer::HandleDataCommand(Session& s, const std::string& line, bool& open) {
    if (Begins(line, "PORT ")) {
        unsigned v[6];
        char tail = 0;
        if (std::sscanf(line.c_str() + 5, "%u,%u,%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6 ||
            v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] > 255 || v[4] > 255 || v[5] > 255) {
            open = Reply(s, "501 Syntax error in PORT.\r\n");
            return true;
        }
        s.data.Close();
        s.active = true;
        s.activeHost = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                       std::to_string(v[3]);
        s.activePort = uint16_t(v[4] * 256 + v[5]);
        open = Reply(s, "200 PORT command successful.\r\n");
        return true;
    }
    if (Begins(line, "CWD ")) {
        open = Reply(s, line.substr(4) == kStorage ? "250 CWD command successful.\r\n"
                                                    : "550 No such directory.\r\n");
        return true;
    }
    if (Begins(line, "STAT ")) {
        const std::string name = line.substr(5);
        SimStoredFile f;
        if (name == kStorage)
            open = Reply(s, std::string("212-Status of ") + kStorage +
                                "\r\n Total 4000G Used 1000G Free 3000G\r\n212 End of status.\r\n");
        else if (m_model->File(name, f, false))
            open = Reply(s, "213-Status of " + name + "\r\n size " + std::to_string(f.size) + "\r\n213 End of status.\r\n");
        else
            open = Reply(s, "550 No such file or storage.\r\n");
        return true;
    }
    if (Begins(line, "DELE ")) {
        SimStoredFile f;
        const std::string name = line.substr(5);
        if (m_model->File(name, f, false)) {
            m_model->RemoveFile(name);
            open = Reply(s, "250 Deleted.\r\n");
        } else {
            open = Reply(s, "550 No such file.\r\n");
        }
        return true;
    }
    if (line == "ABOR" || Begins(line, "ABOR ")) {
        int32_t session = -1;
        if (line.size() > 5) session = int32_t(std::strtol(line.c_str() + 5, nullptr, 10));
        open = Reply(s, m_model->AbortTransfer(session) ? "226 ABOR command successful.\r\n"
                                                        : "550 No such data session.\r\n");
        return true;
    }
    if (Begins(line, "STOR ")) {
        ReceiveFile(s, line.substr(5), open);
        return true;
    }
    if (Begins(line, "SITE STPP ")) {
        ReceiveFile(s, line.substr(10), open);
        return true;
    }
    if (Begins(line, "SITE REPF ") || Begins(line, "SITE REPP ")) {
        const std::vector<std::string> words = Words(line.substr(10));
        if (words.empty()) {
            open = Reply(s, "501 Syntax error in parameters.\r\n");
            return true;
        }
        SendFile(s, words[0], open);
        return true;
    }
    if (Begins(line, "SITE RETN ")) {
        const std::vector<std::string> words = Words(line.substr(10));
        if (words.size() != 3) {
            open = Reply(s, "501 Syntax error in parameters.\r\n");
            return true;
        }
        Retrieve(s, words[0], open);
        return true;
    }
    static const char* const uploads[] = {"VLSP", "VLSV", "VLAO", "CORP", "CORT", "SPDL", "SPCS", "SIDL"};
    for (const char* verb : uploads) {
        const std::string prefix = std::string("SITE ") + verb + " ";
        if (Begins(line, prefix)) {
            ReceiveUpload(s, verb, line.substr(prefix.size()), open);
            return true;
        }
    }
    if (Begins(line, "SITE MDTC ")) {
        // "<file> 1 <start timecode as 8 hex digits> <source>"
        const std::string rest = line.substr(10);
        const std::size_t a = rest.find(' ');
        const std::size_t b = a == std::string::npos ? a : rest.find(' ', a + 1);
        const std::size_t c = b == std::string::npos ? b : rest.find(' ', b + 1);
        // A known clip with a timecode of 8 hex digits takes it; anything
        // else is only acknowledged (refusals come from the rules).
        if (c != std::string::npos) {
            const std::string target = rest.substr(b + 1, c - b - 1);
            char* end = nullptr;
            const unsigned long bcd = std::strtoul(target.c_str(), &end, 16);
            if (target.size() == 8 && end && *end == 0)
                m_model->ModifyStartTimecode(rest.substr(0, a), uint32_t(bcd));
        }
        open = Reply(s, "200 Command okay.\r\n");
        return true;
    }
    if (Begins(line, "SITE STTR ") || Begins(line, "SITE PRTR ") || Begins(line, "SITE CLTR ")) {
        const std::vector<std::string> words = Words(line.substr(10));
        char* end = nullptr;
        const unsigned long id = words.empty() ? 0 : std::strtoul(words[0].c_str(), &end, 10);
        const bool idOk = !words.empty() && end && *end == 0 && id <= 0xFFFF;
        if (!idOk || (Begins(line, "SITE STTR ") ? words.size() != 2 : words.size() != 1)) {
            open = Reply(s, "501 Syntax error in parameters.\r\n");
            return true;
        }
        if (Begins(line, "SITE STTR ")) {
            // A slow start: the answer comes late, unless the server stops;
            // lowering the delay meanwhile lets it go (at most 30 s).
            const auto begun = std::chrono::steady_clock::now();
            for (;;) {
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - begun).count();
                if (m_stop.load() || waited >= std::min(m_model->TranscodeFaults().startDelayMs, 30000)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const int32_t r = m_model->StartTranscode(uint16_t(id), words[1]);
            open = Reply(s, r == 0 ? std::string("200 Transcode started.\r\n")
                                   : "550 Transcode refused " + std::to_string(r) + "\r\n");
        } else if (Begins(line, "SITE PRTR ")) {
            int32_t progress = 0;
            open = Reply(s, m_model->TranscodeProgress(uint16_t(id), progress)
                                ? "200 Transcode progress " + std::to_string(progress) + "\r\n"
                                : std::string("550 No transcode running 0\r\n"));
        } else {
            open = Reply(s, m_model->AbortTranscode(uint16_t(id)) ? "200 Transcode aborted.\r\n"
                                                                   : "550 No transcode running.\r\n");
        }
        return true;
    }
    if (Begins(line, "SITE SPIO ")) {
        open = Reply(s, "200 Command okay.\r\n");
        return true;
    }
    if (Begins(line, "SITE NXSP ")) {
        int32_t start = 0, cut = 0;
        m_model->NextSkipFrames(start, cut);
        char text[96];
        std::snprintf(text, sizeof text, "200 Command complete 0x%08x 0x%08x\r\n", uint32_t(start), uint32_t(cut));
        open = Reply(s, text);
        return true;
    }
    return false;
}

void SimControlServer::ReceiveFile(Session& s, const std::string& name, bool& open) {
    const bool fromServer = s.active;   // another server sends: size first
    const int32_t session = m_model->BeginReceive(name);
    if (session < 0) {
        open = Reply(s, "450 No free session.\r\n");
        return;
    }
    if (!Reply(s, "150 Opening data connection, data session " + std::to_string(session) + ".\r\n")) {
        m_model->EndTransfer(session);
        open = false;
        return;
    }
    const int dfd = OpenDataConnection(s);
    if (dfd < 0) {
        m_model->EndTransfer(session);
        open = Reply(s, "425 Cannot open data connection.\r\n");
        return;
    }
    const SimTransferFaults faults = m_model->TransferFaults();
    bool aborted = false;
    auto stop = [&] {
        aborted = aborted || m_model->TransferAborted(session);
        return aborted || m_stop.load();
    };
    uint64_t total = 0;
    bool sized = !fromServer;
    uint8_t head[8];
    std::size_t headGot = 0;
    SimData::Digest digest;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(kChunk);
    uint64_t done = 0;
    bool whole = false, cutControl = false, failHere = false;
    for (;;) {
        const long n = SimDataChannel::ReceiveSome(dfd, buffer.data(), buffer.size(), kDataIdleMs, stop);
        if (n == 0) {
            whole = sized && (!fromServer || done == total);
            break;
        }
        if (n < 0) break;   // reset, error, silence or stop: the transfer is cut
        std::size_t at = 0;
        while (!sized && at < std::size_t(n)) {
            head[headGot++] = buffer[at++];
            if (headGot == 8) {
                total = GetSize(head);
                sized = true;
            }
        }
        if (at < std::size_t(n)) {
            const std::size_t count = std::size_t(n) - at;
            digest.Update(buffer.data() + at, count);
            if (bytes.size() + count <= kKeepBytes) bytes.insert(bytes.end(), buffer.begin() + long(at), buffer.begin() + n);
            done += count;
        }
        if (!m_model->UpdateTransfer(session, done, total)) {
            aborted = true;
            break;
        }
        if (fromServer && faults.cutControlAtPercent >= 0 && Percent(done, total) >= faults.cutControlAtPercent) {
            cutControl = true;
            break;
        }
        if (fromServer && faults.failReceiveAtPercent >= 0 && Percent(done, total) >= faults.failReceiveAtPercent) {
            failHere = true;
            break;
        }
    }
    m_model->EndTransfer(session);
    if (failHere) {
        // The error reply goes out before the data connection is reset, so
        // the receiver's failure is heard before the sender's abort.
        open = Reply(s, "550 Transfer failed.\r\n");
        SimDataChannel::ResetSocket(dfd);
        return;
    }
    if (cutControl) {
        SimDataChannel::ResetSocket(dfd);
        open = false;   // the control connection goes down with it
        return;
    }
    SimDataChannel::CloseSocket(dfd);
    if (aborted) {
        open = Reply(s, "426 Transfer aborted.\r\n");
        return;
    }
    if (!whole) {
        // Half a file is no file: nothing is stored.
        open = Reply(s, "426 Connection closed; transfer aborted.\r\n");
        return;
    }
    SimStoredFile f;
    f.size = done;
    f.digest = digest.Value();
    f.bytes = std::move(bytes);
    f.complete = f.bytes.size() == done;
    if (!f.complete) f.bytes.clear();
    m_model->StoreReceivedFile(name, f);
    open = Reply(s, "226 Transfer complete.\r\n");
}

// The passive data connection of a manager-facing transfer: "150", then the
// connection; the refusal is answered here and -1 returned.
int SimControlServer::StartPassiveData(Session& s, bool& open) {
    if (!s.data.Listening()) {
        open = Reply(s, "425 Use PASV first.\r\n");
        return -1;
    }
    if (!Reply(s, "150 Opening data connection.\r\n")) {
        open = false;
        return -1;
    }
    const int dfd = OpenDataConnection(s);
    if (dfd < 0)
        open = Reply(s, "425 Cannot open data connection.\r\n");
    return dfd;
}

void SimControlServer::SendFile(Session& s, const std::string& name, bool& open) {
    SimStoredFile file;
    if (!m_model->File(name, file, false)) {
        open = Reply(s, "550 File not found.\r\n");
        return;
    }
    if (!s.active && !s.data.Listening()) {
        open = Reply(s, "425 Use PASV first.\r\n");
        return;
    }
    const int32_t session = m_model->BeginTransfer(name, true, file.size);
    if (!Reply(s, "150 Opening data connection, data session " + std::to_string(session) + ".\r\n")) {
        m_model->EndTransfer(session);
        open = false;
        return;
    }
    const int dfd = OpenDataConnection(s);
    if (dfd < 0) {
        m_model->EndTransfer(session);
        open = Reply(s, "425 Cannot open data connection.\r\n");
        return;
    }
    SetSendTimeout(dfd, kDataIdleMs);
    SimTransferFaults faults = m_model->TransferFaults();
    auto stop = [this] { return m_stop.load(); };
    uint8_t head[8];
    PutSize(head, file.size);
    bool ok = SimDataChannel::SendAll(dfd, head, sizeof head);
    bool cut = false, aborted = false;
    std::vector<uint8_t> buffer(kChunk);
    uint64_t done = 0;
    while (ok && done < file.size) {
        if (faults.pauseAtPercent >= 0 && Percent(done, file.size) >= faults.pauseAtPercent) {
            m_model->PauseHere(stop, kPauseLimitMs);
            faults.pauseAtPercent = -1;
        }
        if (faults.cutDataAtPercent >= 0 && Percent(done, file.size) >= faults.cutDataAtPercent) {
            cut = true;
            break;
        }
        std::size_t n = std::size_t(std::min<uint64_t>(kChunk, file.size - done));
        // Stop exactly at a fault point, so that a cut at 50 % leaves half.
        for (int point : {faults.pauseAtPercent, faults.cutDataAtPercent}) {
            if (point < 0) continue;
            const uint64_t at = file.size * uint64_t(point) / 100;
            if (at > done && at < done + n) n = std::size_t(at - done);
        }
        const uint8_t* p;
        if (file.generated) {
            SimData::Pattern(done, buffer.data(), n);
            p = buffer.data();
        } else {
            p = file.bytes.data() + done;
        }
        ok = SimDataChannel::SendAll(dfd, p, n);
        if (!ok) break;
        done += n;
        if (!m_model->UpdateTransfer(session, done) || stop()) {
            aborted = true;
            break;
        }
    }
    m_model->EndTransfer(session);
    if (cut || aborted) {
        SimDataChannel::ResetSocket(dfd);
        open = Reply(s, aborted ? "426 Transfer aborted.\r\n" : "426 Connection closed; transfer aborted.\r\n");
        return;
    }
    SimDataChannel::CloseSocket(dfd);
    open = Reply(s, ok ? "226 Transfer complete.\r\n" : "426 Connection closed; transfer aborted.\r\n");
}

void SimControlServer::Retrieve(Session& s, const std::string& path, bool& open) {
    SimStoredFile file;
    if (!m_model->File(path, file, false)) {
        open = Reply(s, "550 File not found.\r\n");
        return;
    }
    const int dfd = StartPassiveData(s, open);
    if (dfd < 0)
        return;
    SetSendTimeout(dfd, kDataIdleMs);
    const SimTransferFaults faults = m_model->TransferFaults();
    const uint64_t limit =
        faults.cutDataAtPercent >= 0 ? file.size * uint64_t(faults.cutDataAtPercent) / 100 : file.size;
    std::vector<uint8_t> buffer(kChunk);
    uint64_t done = 0;
    bool ok = true;
    while (ok && done < limit) {
        if (faults.dripDataEveryMs >= 0) {
            if (m_stop) {
                ok = false;
                break;
            }
            const uint8_t byte = file.generated ? 0 : file.bytes[done];
            if (file.generated) SimData::Pattern(done, buffer.data(), 1);
            ok = SimDataChannel::SendAll(dfd, file.generated ? buffer.data() : &byte, 1);
            ++done;
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.dripDataEveryMs));
            continue;
        }
        const std::size_t n = std::size_t(std::min<uint64_t>(kChunk, limit - done));
        const uint8_t* p = file.bytes.data() + done;
        if (file.generated) {
            SimData::Pattern(done, buffer.data(), n);
            p = buffer.data();
        }
        ok = SimDataChannel::SendAll(dfd, p, n);
        done += n;
    }
    if (faults.cutDataAtPercent >= 0) {
        SimDataChannel::ResetSocket(dfd);
        open = Reply(s, "426 Connection closed; transfer aborted.\r\n");
        return;
    }
    SimDataChannel::CloseSocket(dfd);
    open = Reply(s, ok ? "226 Transfer complete.\r\n" : "426 Connection closed; transfer aborted.\r\n");
}

void SimControlServer::ReceiveUpload(Session& s, const std::string& verb, const std::string& argument, bool& open) {
    const int dfd = StartPassiveData(s, open);
    if (dfd < 0)
        return;
    auto stop = [this] { return m_stop.load(); };
    SimUpload upload;
    upload.verb = verb;
    upload.argument = argument;
    std::vector<uint8_t> buffer(65536);
    bool whole = false;
    for (;;) {
        const long n = SimDataChannel::ReceiveSome(dfd, buffer.data(), buffer.size(), kDataIdleMs, stop);
        if (n == 0) {
            whole = true;
            break;
        }
        if (n < 0 || upload.data.size() + std::size_t(n) > kMaxUpload) break;
        upload.data.insert(upload.data.end(), buffer.begin(), buffer.begin() + n);
    }
    SimDataChannel::CloseSocket(dfd);
    if (!whole) {
        open = Reply(s, "426 Connection closed; transfer aborted.\r\n");
        return;
    }
    // The transfer itself went well: what the server makes of the bytes is
    // kept with the upload (SimUpload::error) for the tests to read.
    m_model->ApplyUpload(upload);
    open = Reply(s, "200 Command okay.\r\n");
}
