#pragma once
// Switches the local server's port synchronisation off for the life of a
// block (a channel load, or cues of several channels one after another) and
// on again afterwards: only in program/preview mode while the panel does not
// control the preview itself (PRV CTL).

class ChannelPanel;

class PortSyncSuspender {
public:
    explicit PortSyncSuspender(const ChannelPanel *panel);
    ~PortSyncSuspender();
    PortSyncSuspender(const PortSyncSuspender &) = delete;
    PortSyncSuspender &operator=(const PortSyncSuspender &) = delete;

    // Sends "Enable Port Sync" for the local server without waiting.
    static bool enablePortSync(bool enable);

private:
    bool m_bSuspended = false;
};
