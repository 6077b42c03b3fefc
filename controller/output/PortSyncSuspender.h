#pragma once
// Switches the local server's port synchronisation off for the life of a
// block and on again afterwards, when a panel had it on and is not blocked.

class PanelController;

class PortSyncSuspender {
public:
    explicit PortSyncSuspender(PanelController *panel);
    ~PortSyncSuspender();
    PortSyncSuspender(const PortSyncSuspender &) = delete;
    PortSyncSuspender &operator=(const PortSyncSuspender &) = delete;

    // Sends "Enable Port Sync" for the local server without waiting.
    static bool enablePortSync(bool enable);

private:
    bool m_bSuspended = false;
};
