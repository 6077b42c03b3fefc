// A server's push connection as the registry's reader takes it: headers
// (command byte, 16-bit length with the header) and payloads, the hello
// first, until the server closes. The hello's server cannot be reached, so
// the control stays unopened, as with a server that refuses its login.
#include "FuzzCheck.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kuvo_fuzz::setUpProcess();
    // Both live as long as the process.
    new QCoreApplication(*argc, *argv);
    new QVRDeviceManager(0);
    QVRDeviceCtrl::setSilenceTimeoutMs(2000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int buffer = 1 << 18;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fds[1], data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::shutdown(fds[1], SHUT_WR);

    // The control owns fds[0] from here; it ends itself once its reader has.
    QPointer<QVRDeviceCtrl> ctrl = new QVRDeviceCtrl(fds[0]);
    ctrl->start();
    FUZZ_CHECK(ctrl->wait(10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (ctrl)
        delete ctrl.data();
    ::close(fds[1]);
    return 0;
}
