#include "WaitThread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <thread>

#include "ControlSocket.h"
#include "ProtocolSettings.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

WaitThread::WaitThread(int32_t id, std::shared_ptr<ControlSocket> sender,
                       std::shared_ptr<ControlSocket> receiver, Completion completion)
    : m_id(id), m_sender(std::move(sender)), m_receiver(std::move(receiver)),
      m_completion(std::move(completion)) {}

WaitThread::~WaitThread() = default;

void WaitThread::TerminateThread() {
    Log(LogInfo, "WaitThread::TerminateThread", "Called");
    m_stop = true;
}

void WaitThread::Start(const std::shared_ptr<WaitThread>& self) {
    std::thread(&WaitThread::FileTransferWaitRoutine, self).detach();
}

namespace {

std::string LogText(const std::string& line) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

bool Begins(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// The stop flag is looked at between waits of at most this long, so that a
// stopped transfer ends soon after the owner asks.
constexpr int kStopSliceMs = 100;

} // namespace

void WaitThread::FileTransferWaitRoutine(std::shared_ptr<WaitThread> self) {
    static const char* tag = "WaitThread::FileTransferWaitRoutine";
    Log(LogInfo, tag, "id " + std::to_string(self->m_id) + " Called");
    ControlSocket* receiver = self->m_receiver.get();
    ControlSocket* sender = self->m_sender.get();
    if (sender == receiver) sender = nullptr;
    const int sliceMs = std::min(kStopSliceMs, std::max(1, GetProtocolSettings().readTimeoutMs));
    int32_t result = -1;
    while (result < 0) {
        // A reply may already sit in a connection's receive buffer (it came
        // with the transfer's acceptance); the socket would not wake for it.
        ControlSocket* ready = nullptr;
        if (receiver && receiver->HasUnread())
            ready = receiver;
        else if (sender && sender->HasUnread())
            ready = sender;
        if (!ready) {
            pollfd fds[2];
            nfds_t n = 0;
            if (receiver) fds[n++] = pollfd{receiver->GetSocket(), POLLIN, 0};
            if (sender) fds[n++] = pollfd{sender->GetSocket(), POLLIN, 0};
            if (n == 0) {
                result = 2;
                break;
            }
            const int r = ::poll(fds, n, sliceMs);
            if (r == 0) {
                if (self->m_stop) result = 1;
                continue;
            }
            if (r < 0) {
                if (errno == EINTR) continue;
                Log(LogError, tag, WithCode("socket error : ", errno));
                result = 2;
                break;
            }
            if (receiver && fds[0].revents)   // the receiver is looked at first
                ready = receiver;
            else if (sender && fds[n - 1].revents)
                ready = sender;
            else
                continue;
        }
        // One reply line at a time: several may arrive in one receive.
        std::string line;
        const int32_t got = ready->ReadLineMs(line, false, -1, &self->m_stop);
        if (got < 0 && self->m_stop) {
            result = 1;
        } else if (got <= 0) {
            Log(LogError, tag, ready == receiver ? "receiver connection lost" : "sender connection lost");
            result = 2;
        } else if (ready == receiver) {
            if (Begins(line, "250 ")) {
                Log(LogInfo, tag, "250 Complete");
                result = 0;
            } else if (Begins(line, "226 ")) {
                Log(LogInfo, tag, "226 Complete");
                result = 0;
            } else if (Begins(line, "200 ")) {
                Log(LogInfo, tag, "200 OK");
            } else if (line[0] == '4') {
                Log(LogInfo, tag, LogText(line));
                result = 1;
            } else if (line[0] == '5') {
                Log(LogInfo, tag, LogText(line));
                result = 2;
            }
        } else {
            if (line[0] == '4') {
                Log(LogInfo, tag, LogText(line));
                result = 1;
            } else if (line[0] == '5') {
                Log(LogInfo, tag, LogText(line));
                result = 2;
            }
        }
        if (result < 0 && self->m_stop) result = 1;
    }
    if (self->m_sender) self->m_sender->Close();
    if (self->m_receiver) self->m_receiver->Close();
    if (self->m_completion) self->m_completion(self->m_id, result);
}

} // namespace XAVCServer
