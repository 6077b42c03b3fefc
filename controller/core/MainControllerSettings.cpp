// The settings package of the remote-control server: export and import.
#include "MainController.h"

#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QFile>

#include "ControllerLog.h"
#include "ControllerVersion.h"
#include "RecordStream.h"
#include "SettingData.h"
#include "UISetting.h"
#include "XAVCServerController.h"

namespace {

struct SettingsPackage {
    QString version;
    QByteArray settings;
    QByteArray viewerLayout;
    QByteArray serverConfig;
};

// Reads the four fields; false when the stream is short or has bytes left.
bool readPackage(const QByteArray &bytes, SettingsPackage *p)
{
    QDataStream s(bytes);
    qvr::setupStream(s);
    s >> p->version >> p->settings >> p->viewerLayout >> p->serverConfig;
    return s.status() == QDataStream::Ok && s.atEnd();
}

QByteArray readAndRemove(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = f.readAll();
    f.close();
    f.remove();
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

}  // namespace

QByteArray MainController::exportSettings()
{
    if (m_pUISetting)
        m_pUISetting->saveEditedRow();
    const QString folder = SettingData::getAppDataPath();
    QDir().mkpath(folder);
    const QString settingsTmp = folder + QStringLiteral("settings.tmp");
    const QString layoutTmp = folder + QStringLiteral("viewerlayout.tmp");
    QFile::remove(layoutTmp);  // a fresh layout file, holding the current mode
    if (m_pSetting) {
        m_pSetting->saveSetting(settingsTmp);
        m_pSetting->saveViewerLayoutData(layoutTmp);
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    qvr::setupStream(s);
    s << QStringLiteral("Version %1").arg(QLatin1String(kControllerVersion)) << readAndRemove(settingsTmp)
      << readAndRemove(layoutTmp) << (m_serverCtrl ? m_serverCtrl->exportServerConfig() : XAVCServerController::emptyServerConfig());
    logInfo("MainController", QStringLiteral("Settings exported (%1 bytes).").arg(out.size()));
    return out;
}

bool MainController::checkSettingsPackage(const QByteArray &package) const
{
    SettingsPackage p;
    if (!readPackage(package, &p))
        return false;
    QDomDocument doc;
    if (!doc.setContent(p.settings))
        return false;
    if (!p.viewerLayout.isEmpty() && !QDomDocument().setContent(p.viewerLayout))
        return false;
    return XAVCServerController::checkServerConfig(p.serverConfig);
}

bool MainController::importSettings(const QByteArray &package)
{
    SettingsPackage p;
    // Checked again here: a package that cannot be taken whole changes
    // nothing.
    if (!checkSettingsPackage(package) || !readPackage(package, &p)) {
        logLine("WARNING", "MainController", QStringLiteral("Settings package refused."));
        return false;
    }
    logInfo("MainController", QStringLiteral("Settings imported from a package of %1.").arg(p.version));
    const QString folder = SettingData::getAppDataPath();
    QDir().mkpath(folder);
    auto store = std::make_unique<SettingData>();
    const QString settingsTmp = folder + QStringLiteral("settings_new.tmp");
    if (writeFile(settingsTmp, p.settings))
        store->loadSetting(settingsTmp);
    QFile::remove(settingsTmp);
    const QString layoutTmp = folder + QStringLiteral("viewerlayout_new.tmp");
    if (!p.viewerLayout.isEmpty() && writeFile(layoutTmp, p.viewerLayout)) {
        // The layouts of the file's mode, as the package was written.
        store->initViewerLayoutData();
        store->loadViewerLayoutData(layoutTmp);
    }
    QFile::remove(layoutTmp);
    if (m_serverCtrl)
        m_serverCtrl->importServerConfig(p.serverConfig);
    store->setServerController(m_serverCtrl.get());
    m_pSetting = store.get();
    m_importedSettings = std::move(store);
    m_bRestart = true;
    QMetaObject::invokeMethod(this, "quit", Qt::QueuedConnection);
    return true;
}
