// The controller connection's byte stream as either end reads it: the first
// byte sets the size of the pieces the rest arrives in; each whole body is
// parsed, written out again and re-read; identify payloads and replies are
// read; pushes go through the client's push readers.
#include "FuzzCheck.h"
#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "QVRMClient.h"
#include "QVRMClientDelegate.h"
#include "RecordStream.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

qvr::QVRMClientDelegate g_delegate;
qvr::QVRMClient *g_client = nullptr;

void checkBody(const QByteArray &body)
{
    qvr::Frame f;
    if (qvr::parseFrameBody(body, &f) != qvr::FrameParse::Ok)
        return;

    // A body that parsed can be sent again and reads back field by field.
    const QByteArray again = qvr::buildFrame(f);
    if (!again.isEmpty()) {
        qvr::Frame g;
        FUZZ_CHECK(qvr::parseFrameBody(again.mid(qvr::kFrameHeaderSize), &g) == qvr::FrameParse::Ok);
        FUZZ_CHECK(g.type == f.type && g.id == f.id && g.requestId == f.requestId &&
                   g.status == f.status && g.payload == f.payload);
    }

    if (f.type == qvr::PacketRequest && f.id == qvr::kCmdIdentify) {
        qvr::IdentifyInfo info;
        qvr::parseIdentifyPayload(f.payload, &info);
    } else if (f.type == qvr::PacketResponse && f.id == qvr::kCmdIdentify) {
        bool accepted = false;
        qint32 version = 0;
        qvr::parseIdentifyReply(f.payload, &accepted, &version);
    } else if (f.type == qvr::PacketPush) {
        QDataStream ds(f.payload);
        qvr::setupStream(ds);
        g_client->pushReceived(f.id, ds);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    kuvo_fuzz::setUpProcess();
    // Both live as long as the process: nothing of Qt is torn down at exit.
    new QCoreApplication(*argc, *argv);
    g_client = new qvr::QVRMClient(&g_delegate);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t piece = std::size_t(data[0]) + 1;
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const std::size_t restSize = size - 1;

    qvr::FrameReader reader;
    QByteArray body;
    for (std::size_t at = 0; at < restSize && !reader.failed(); at += piece) {
        reader.append(rest + at, qint64(std::min(piece, restSize - at)));
        for (;;) {
            const qvr::FrameReader::Result r = reader.next(&body);
            if (r != qvr::FrameReader::Body)
                break;
            FUZZ_CHECK(body.size() > 0 && body.size() <= qvr::kMaxFrameBody);
            checkBody(body);
        }
    }
    FUZZ_CHECK(reader.buffered() <= qint64(restSize));
    return 0;
}
