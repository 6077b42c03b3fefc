#pragma once
// Identification (command 1) shared by the controller's client and the
// manager: the payload form, the built-in identity key and the version.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qvr {

// Version the manager answers to an identify.
constexpr qint32 kProtocolVersion = 0x60002;

// Command ids with a meaning for the connection itself.
constexpr qint16 kCmdIdentify = 1;
constexpr qint16 kCmdHeartbeat = 99;

// Client kinds carried in the identify payload.
constexpr qint32 kClientKindController = 1;

// Default identity key both applications compare. Applications keep it as a
// setting with this default; it is never written to a log.
extern const char kDefaultClientIdentity[];  // 38 characters, braces

// Largest uncompressed identify payload accepted; the real one is < 512 bytes.
constexpr int kMaxIdentifyPayload = 4096;

struct IdentifyInfo {
    QString clientName;  // 128 U+0000 characters from the controller
    QString identity;
    qint32 kind = 0;
    QDateTime time;
};

// Builds the compressed payload of command 1 (qCompress form: 4-byte
// big-endian size, then a zlib stream).
QByteArray buildIdentifyPayload(const QString &identity, qint32 kind = kClientKindController,
                                const QDateTime &time = QDateTime());

// Decompresses (never beyond kMaxIdentifyPayload bytes) and reads the payload.
// False for anything that is not a whole identify payload.
bool parseIdentifyPayload(const QByteArray &payload, IdentifyInfo *out);

// Reply payload of command 1: bool accepted, qint32 version.
QByteArray buildIdentifyReply(bool accepted, qint32 version = kProtocolVersion);
bool parseIdentifyReply(const QByteArray &data, bool *accepted, qint32 *version);

// Capped form of qUncompress: empty array (and false) when the data is not a
// valid qCompress stream or would grow beyond maxSize bytes.
bool boundedUncompress(const QByteArray &data, int maxSize, QByteArray *out);

}  // namespace qvr
