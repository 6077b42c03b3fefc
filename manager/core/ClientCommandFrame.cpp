#include "ClientCommandFrame.h"

#include <QDebug>
#include <QUuid>

#include "ManagerLog.h"
#include "ProtocolFrame.h"

ClientCommandFrame::ClientCommandFrame(qint16 messageId)
    : id(messageId), requestId(QUuid::createUuid().toString()), status(2)
{
}

bool readCommandHeader(const QByteArray &body, qint16 *packetType, ClientCommandFrame *frame)
{
    qvr::Frame f;
    const qvr::FrameParse r = qvr::parseFrameBody(body, &f);
    if (packetType)
        *packetType = f.type;
    if (r != qvr::FrameParse::Ok)
        return false;
    frame->id = f.id;
    frame->requestId = f.requestId;
    frame->status = f.status;
    frame->body.payload = f.payload;
    QVRM_DEBUG().nospace() << "New Cmd Received: " << f.id << ", dt = "
                           << (f.time.isValid() ? f.time.msecsTo(QDateTime::currentDateTime()) : 0) << "ms";
    return true;
}

bool PushFrameBuilder::buildPush(const ClientCommandFrame &message, const char **data, int *length)
{
    m_buffer = qvr::buildPushFrame(message.id, message.body.payload);
    if (m_buffer.isEmpty())
        return false;  // body above the limit the peers accept
    *data = m_buffer.constData();
    *length = m_buffer.size();
    return true;
}

bool PushFrameBuilder::buildResponse(qint16 commandId, const QString &requestId, qint16 status,
                                     const QByteArray &payload, const char **data, int *length)
{
    m_buffer = qvr::buildResponseFrame(commandId, requestId, status, payload);
    if (m_buffer.isEmpty())
        return false;
    *data = m_buffer.constData();
    *length = m_buffer.size();
    return true;
}
