#include "ServerDataFiles.h"

#include "IdText.h"
#include "platform/ProgramData.h"

#include <QDir>
#include <QSaveFile>

namespace {

QString serverFolder(const char* base, const QString& serverIdText)
{
    return QString::fromStdString(platform::programDataPath(base)) + QLatin1Char('/') + serverIdText;
}

} // namespace

QString vflFolder(const QString& serverIdText) { return serverFolder("Kuvo\\QVRM\\VFL", serverIdText); }

QString cutOutListFolder(const QString& serverIdText)
{
    return serverFolder("Kuvo\\QVRM\\CutOutList", serverIdText);
}

QString vflFileName(const QString& playlistName)
{
    return playlistName.isEmpty() ? QStringLiteral("PL") : playlistName;
}

bool writeServerDataFile(const QString& folder, const QString& fileName, const QByteArray& bytes)
{
    if (!isPlainNameText(fileName))
        return false;
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile f(folder + QLatin1Char('/') + fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
