#include "MgwShare.h"

#include "IdText.h"

#include <QRegularExpression>

namespace {
const QString kShare = QStringLiteral("MG_PLCD");
const QString kSubFolder = QStringLiteral("qvrm");
}

bool isSafeShareName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0)) && name.size() <= 255;
}

QString mgwShareFolder(const QString &shareRoot, const QString &address, const QString &direction)
{
    QString root = shareRoot;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + address + QLatin1Char('/') + kShare + QLatin1Char('/') + direction + QLatin1Char('/') +
           kSubFolder + QLatin1Char('/');
}

QString mgwSharePath(const QString &shareRoot, const QString &address, const QString &direction,
                     const QString &fileName)
{
    if (!isSafeShareName(fileName) || !isSafeShareName(address))
        return QString();
    return mgwShareFolder(shareRoot, address, direction) + fileName;
}

QString mgwGatewayDocumentPath(const QString &xmlName)
{
    return QStringLiteral("C:\\MG_PLCD\\archive\\qvrm\\") + xmlName;
}

QString nextShareName(const QStringList &folderFiles, const QString &prefix, const QString &extension)
{
    int highest = 0;
    for (const QString &f : folderFiles) {
        if (!f.startsWith(prefix, Qt::CaseInsensitive) || !f.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            continue;
        // The whole leading digit run: past 999 the first three digits alone
        // would give an earlier number and the next name would overwrite.
        const QString last = f.section(QLatin1Char('_'), -1);
        int digits = 0;
        while (digits < last.size() && digits < 9 && last.at(digits).isDigit())
            ++digits;
        highest = qMax(highest, digits >= 3 ? last.left(digits).toInt() : 0);
    }
    return prefix + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0')) + QLatin1Char('.') + extension;
}

QMap<QPair<QString, QString>, QString> parsePlaylistIdList(const QString &text, QString *serverId)
{
    QMap<QPair<QString, QString>, QString> map;
    QString body = text;
    const bool six = text.startsWith(QLatin1String("Version2.0"));
    if (six)
        body = text.section(QLatin1Char('\n'), 1);
    const QStringList words = body.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int per = six ? 6 : 5;
    bool haveServer = false;
    for (int i = 0; i + per <= words.size(); i += per) {
        QString w1, w2, w4, w5;
        if (six) {
            w1 = words.at(i);
            w2 = words.at(i + 1);
            w4 = words.at(i + 3);
            w5 = words.at(i + 4);
        } else {
            w2 = words.at(i);
            w4 = words.at(i + 2);
            w5 = words.at(i + 3);
            w1 = w4;
        }
        w1.remove(QLatin1Char('\\'));
        w4.remove(QLatin1Char('\\'));
        if (w1.isEmpty() || w4.isEmpty() || w2.size() != 4 || w5.size() != 4)
            continue;
        // The ids go on to name servers and files: only their own forms.
        if (!isValidServerId(w1) || !isValidServerId(w4) || !isValidClipId(w2) || !isValidClipId(w5))
            continue;
        if (!haveServer) {
            haveServer = true;
            if (serverId)
                *serverId = w4;
        }
        map.insert(qMakePair(w1, w2), w5);
    }
    return map;
}

QMap<QString, QString> parseCutoutIdList(const QString &text, QString *serverId)
{
    QMap<QString, QString> map;
    bool haveServer = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() < 5)
            continue;
        QString value;
        for (int i = 1; i < parts.size(); ++i) {
            const QString &p = parts.at(i);
            if (isValidClipId(p))
                value = p;
            else if (!haveServer && p.size() >= 2 && p.startsWith(QLatin1Char('\\')) && p.endsWith(QLatin1Char('\\'))) {
                QString id = p;
                id.remove(QLatin1Char('\\'));
                if (isValidServerId(id)) {
                    haveServer = true;
                    if (serverId)
                        *serverId = id;
                }
            }
        }
        if (!parts.first().isEmpty())
            map.insert(parts.first(), value);
    }
    return map;
}
