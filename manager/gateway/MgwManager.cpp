#include "MgwManager.h"

#include <QMutexLocker>

namespace {
MgwManager *g_mgwManager = nullptr;
}

MgwManager::MgwManager(QObject *parent) : QObject(parent)
{
    g_mgwManager = this;
}

MgwManager::~MgwManager()
{
    if (g_mgwManager == this)
        g_mgwManager = nullptr;
}

MgwManager *MgwManager::instance() { return g_mgwManager; }

void MgwManager::addGateway(const QString &address, int kind)
{
    QMutexLocker l(&m_mutex);
    m_gateways[address] = kind;
}

void MgwManager::removeGateway(const QString &address)
{
    QMutexLocker l(&m_mutex);
    m_gateways.remove(address);
}

QStringList MgwManager::gatewayAddresses() const
{
    QMutexLocker l(&m_mutex);
    return m_gateways.keys();
}
