#pragma once

// What a connection's reader thread reports to its client object.
class ICmdSocketCallback {
public:
    virtual ~ICmdSocketCallback() = default;
    // One complete frame body, valid only during the call.
    virtual void onCommand(const char *body, int length) = 0;
    // The connection failed or the peer closed it.
    virtual void onSocketClosed() = 0;
};
