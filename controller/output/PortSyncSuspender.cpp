#include "PortSyncSuspender.h"

#include <QDataStream>

#include "ControllerLog.h"
#include "ChannelPanel.h"
#include "QVRMClient.h"
#include "RecordStream.h"
#include "SettingData.h"
#include "XAVCServerController.h"

bool PortSyncSuspender::enablePortSync(bool enable)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    const XAVCServerController *link = XAVCServerController::current();
    if (!client || !link)
        return false;
    const QString server = link->localServerId();
    idbg_api("[%04x] INFO <QVRMClient> Enable Port Sync: [%s] enable = %d", logThreadId(),
             server.toUtf8().constData(), int(enable));
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    ds << server << enable;
    return client->sendRequest(31, payload, true);
}

PortSyncSuspender::PortSyncSuspender(const ChannelPanel *panel)
{
    const SettingData *settings = SettingData::current();
    if (settings && settings->PgmPrvMode && panel && !panel->previewControl())
        m_bSuspended = enablePortSync(false);
}

PortSyncSuspender::~PortSyncSuspender()
{
    if (m_bSuspended)
        enablePortSync(true);
}
