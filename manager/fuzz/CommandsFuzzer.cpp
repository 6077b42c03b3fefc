// The manager's command payload readers: the first byte picks a command of
// the table, the rest is its payload. The request goes to an identified
// client the way its reader hands over a body, in front of a registry that
// holds one simulated server with clips and a record train; what the client
// answers is read and dropped.
#include "FuzzCheck.h"
#include "ManagerTestHarness.h"
#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "QVRClient.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QVRClient* g_client = nullptr;

void send(qint16 id, const QByteArray& payload)
{
    const QByteArray frame = qvr::buildRequestFrame(id, QStringLiteral("{fuzz}"), payload);
    if (frame.isEmpty())
        return;
    const QByteArray body = frame.mid(qvr::kFrameHeaderSize);
    g_client->onCommand(body.constData(), body.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kuvo_fuzz::setUpProcess();
    // Everything here lives as long as the process.
    new QCoreApplication(*argc, *argv);
    qvrm_test::ManagerHarness::Options options;
    options.ioTimeoutMs = 1000;
    options.ctrlReadyWaitMs = 1000;
    auto* harness = new qvrm_test::ManagerHarness(options);
    if (!harness->start())
        std::abort();
    SimClip train = qvrm_test::simClip(5, "", 0x55);
    train.entryType = 0x80;
    train.fileName = "RT5";
    if (!harness->startServer("127.0.0.2", 0x15000002u,
                              {qvrm_test::simClip(10, "111A", 0x41), qvrm_test::simClip(11, "111B", 0x42),
                               train}))
        std::abort();

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    // Whatever the client answers is read and dropped, so that it never waits to send.
    std::thread([fd = fds[1]] {
        char sink[65536];
        while (::read(fd, sink, sizeof sink) > 0) {
        }
    }).detach();
    g_client = new QVRClient(QStringLiteral("1"), QStringLiteral("127.0.0.1"), 1, fds[0]);
    send(qvr::kCmdIdentify, qvr::buildIdentifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity)));
    if (!g_client->isIdentified())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size - 1 > std::size_t(qvr::kMaxFrameBody))
        return 0;
    const auto& table = QVRClient::commandTable();
    auto it = table.begin();
    std::advance(it, data[0] % table.size());
    send(qint16(it->first), QByteArray(reinterpret_cast<const char*>(data + 1), int(size - 1)));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
