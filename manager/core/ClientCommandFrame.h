#pragma once
// In-memory record of one command, response or push on a controller
// connection, and the per-client serialiser of outgoing frames.

#include <QByteArray>
#include <QDataStream>
#include <QString>

struct ClientCommandBody {
    QByteArray payload;          // request payload, or the payload of a push we send
    QByteArray responsePayload;  // payload of the response we send
};

struct ClientCommandFrame {
    qint16 id = 0;
    QString requestId;
    qint16 status = 2;
    ClientCommandBody body;

    // Empty record for reading a received frame into.
    ClientCommandFrame() = default;
    // A new message: fresh braced UUID as request id, status 2, empty payloads.
    explicit ClientCommandFrame(qint16 messageId);

    QByteArray &payload() { return body.payload; }
    const QByteArray &payload() const { return body.payload; }
};

// Reads a received body: packet type, id, request id and status into frame,
// the payload into frame->body.payload. False when the body is not a whole,
// readable frame body; the caller then drops it.
bool readCommandHeader(const QByteArray &body, qint16 *packetType, ClientCommandFrame *frame);

// Serialises frames of one client. Not locked: the owner serialises every use.
class PushFrameBuilder {
public:
    // Builds a push frame (type 3, id, current time, payload). False when the
    // body would exceed the protocol's limit; nothing is built then.
    bool buildPush(const ClientCommandFrame &message, const char **data, int *length);
    // Builds a response frame (type 2, id, time, request id, status, payload).
    bool buildResponse(qint16 commandId, const QString &requestId, qint16 status,
                       const QByteArray &payload, const char **data, int *length);

    // The last frame built (shared, not copied).
    const QByteArray &frame() const { return m_buffer; }

private:
    QByteArray m_buffer;  // the last frame built; valid until the next build
};
