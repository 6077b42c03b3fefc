#pragma once
// Stand-in of the settings window's server table until its rows and cell
// widgets exist: it carries the table's change signals, which the main
// controller handles, and shows no rows.

#include <QString>
#include <QWidget>

#include "XAVServerConfig.h"

class ServerListWidget : public QWidget {
    Q_OBJECT
public:
    explicit ServerListWidget(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("m_serverListWidget"));
    }

signals:
    // A cell changed a server's record (the store already holds the change);
    // the Local and Push choices come as sigPushChanged.
    void sigServerInfoChanged(ServerChangedType type, const QString &strId, const XAVServerConfig &value);
    void sigPushChanged(ServerChangedType type, const QString &strId, const XAVServerConfig &value);
    // A row's Start or Stop button.
    void sigRecControlChanged(const QString &strServerId, bool bStart);
};
