// Watches the two control connections of one server-to-server transfer
// until the servers report its end, then hands the result on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace XAVCServer {

class ControlSocket;

class WaitThread {
public:
    using Completion = std::function<void(int32_t id, int32_t result)>;

    // Start() runs FileTransferWaitRoutine on a detached thread.
    WaitThread(int32_t id, std::shared_ptr<ControlSocket> sender,
               std::shared_ptr<ControlSocket> receiver, Completion completion);
    virtual ~WaitThread();

    // Asks the thread to stop; it ends within one wait step with result 1,
    // also while a reply line is still arriving.
    void TerminateThread();

private:
    static void FileTransferWaitRoutine(std::shared_ptr<WaitThread> self);

    int32_t m_id;
    std::shared_ptr<ControlSocket> m_sender;
    std::shared_ptr<ControlSocket> m_receiver;
    std::atomic<bool> m_stop{false};
    Completion m_completion;

public:
    // Launches the routine; the thread keeps the object alive until it ends.
    static void Start(const std::shared_ptr<WaitThread>& self);
};

} // namespace XAVCServer
