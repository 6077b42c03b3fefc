// End of a server-to-server transfer, reported to the owner of the server object.
#pragma once

#include <cstdint>

namespace XAVCServer {

class FileTransferCallback {
public:
    virtual ~FileTransferCallback() = default;
    virtual void OnTransferComplete(int32_t id, int32_t result) = 0;  // result 0
    virtual void OnTransferError(int32_t id, int32_t result) = 0;     // result 2
    virtual void OnTransferAbort(int32_t id, int32_t result) = 0;     // result 1
};

} // namespace XAVCServer
