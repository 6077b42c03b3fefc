#include "MgwRest.h"

#include <QDebug>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

QString mgwBaseUrl(const QString &address, int port)
{
    return QStringLiteral("http://%1:%2/library").arg(address).arg(port);
}

QString mgwRequestUrl(const QString &baseUrl, const QString &resource,
                      const QStringList &subPath, const QString &applicationId,
                      const QList<QPair<QString, QString>> &extraQuery)
{
    auto enc = [](const QString &s) {
        return QString::fromLatin1(QUrl::toPercentEncoding(s));
    };
    QString url = baseUrl + QLatin1Char('/') + resource;
    for (const QString &seg : subPath)
        url += QLatin1Char('/') + enc(seg);
    url += QStringLiteral("?applicationId=") + enc(applicationId);
    for (const auto &kv : extraQuery)
        url += QLatin1Char('&') + kv.first + QLatin1Char('=') + enc(kv.second);
    return url;
}

MgwReply parseMgwReply(const QByteArray &body)
{
    MgwReply reply;
    if (body.size() > kMgwMaxReplyBytes) {
        reply.malformed = true;
        return reply;
    }
    QXmlStreamReader xml(body);
    QString recordName;
    QString field;
    QString text;
    bool haveRoot = false;
    bool recordOpen = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            if (!haveRoot) {
                haveRoot = true;
                if (name.endsWith(QLatin1Char('s'))) {
                    recordName = name.left(name.size() - 1);
                } else {
                    recordName = name;
                    reply.records.append(MgwRecord());
                    recordOpen = true;
                }
                continue;
            }
            if (name == recordName) {
                reply.records.append(MgwRecord());
                recordOpen = true;
            } else {
                field = name;
            }
        } else if (t == QXmlStreamReader::Characters) {
            text = xml.text().toString();
        } else if (t == QXmlStreamReader::EndElement) {
            if (recordOpen && xml.name() == field)
                reply.records.last().insert(field, text);
            text.clear();
        }
    }
    if (xml.hasError() && !body.isEmpty()) {
        reply.malformed = true;
        qDebug().noquote() << "MGW Cmd Error: " + QString::fromUtf8(body);
    }
    reply.resource = recordName;
    return reply;
}

QByteArray catalogAddRequestBody(const CatalogAddRequest &req)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("catalogAddRequest"));
    w.writeTextElement(QStringLiteral("cartridgeId"), req.cartridgeId);
    if (req.mode != 3) {
        w.writeStartElement(QStringLiteral("filePaths"));
        w.writeTextElement(QStringLiteral("filePath"), req.filePath);
        w.writeEndElement();
    } else if (req.hasRelink) {
        w.writeStartElement(QStringLiteral("extendedFilePaths"));
        w.writeStartElement(QStringLiteral("extendedFilePath"));
        w.writeTextElement(QStringLiteral("filePath"), req.filePath);
        w.writeStartElement(QStringLiteral("avidRelinkId"));
        w.writeTextElement(QStringLiteral("mobId"), QString());
        w.writeTextElement(QStringLiteral("sourceId"), QString());
        w.writeTextElement(QStringLiteral("clipName"), req.clipName);
        w.writeTextElement(QStringLiteral("relinkKey"), req.relinkKey);
        w.writeTextElement(QStringLiteral("mediaType"), req.mediaType);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeTextElement(QStringLiteral("catalogId"), req.catalogId);
    w.writeTextElement(QStringLiteral("tagetServerId"), QStringLiteral("0x20000000"));
    w.writeTextElement(QStringLiteral("deviceID"), req.deviceId);
    w.writeTextElement(QStringLiteral("driveId"), req.driveId);
    w.writeEmptyElement(QStringLiteral("properties"));
    if (req.mode == 1)
        w.writeTextElement(QStringLiteral("mode"), QStringLiteral("Normal"));
    else if (req.mode == 2 || req.mode == 3)
        w.writeTextElement(QStringLiteral("mode"), QStringLiteral("ISO"));
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}
