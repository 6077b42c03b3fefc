#pragma once
// The media gateway's HTTP interface as the manager speaks it: request URLs,
// the catalog add document and the reading of reply documents. Pure text
// work, so that the worker and the tests share one reading of the wire.

#include "MgwRecords.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Replies longer than this are not read: a gateway's documents are small,
// and a runaway body must not grow the manager without bound.
constexpr int kMgwMaxReplyBytes = 8 * 1024 * 1024;

// "http://<address>:<port>/library"
QString mgwBaseUrl(const QString &address, int port);

// "<base>/<resource>[/<sub path>]?applicationId=<id>[&key=value...]".
// Sub-path segments and query values come from clients and gateways, so
// each is percent-encoded; plain ids pass through unchanged.
QString mgwRequestUrl(const QString &baseUrl, const QString &resource,
                      const QStringList &subPath, const QString &applicationId,
                      const QList<QPair<QString, QString>> &extraQuery = {});

struct MgwReply {
    QString resource;          // record element name; empty for no document
    QList<MgwRecord> records;
    bool malformed = false;    // reading stopped at an error or the cap

    // A reply the handlers can use: a resource name and at least one record.
    bool usable() const { return !resource.isEmpty() && !records.isEmpty(); }
};

// Reads a reply body into its resource name and flat records. A malformed
// document keeps the records read before the error.
MgwReply parseMgwReply(const QByteArray &body);

struct CatalogAddRequest {
    QString cartridgeId;
    QString filePath;
    QString catalogId;
    QString deviceId;
    QString driveId;
    int mode = 1;              // 1 Normal, 2 ISO, 3 ISO with relink record
    bool hasRelink = false;    // mode 3: all relink parameters were given
    QString clipName;
    QString relinkKey;
    QString mediaType;         // "Proxy" or "Master"
};

// The UTF-8 catalog add document: one line plus a final line break.
QByteArray catalogAddRequestBody(const CatalogAddRequest &req);
