#pragma once
// What the transfer and transcode managers ask of a server: server-to-server
// transfers (start, progress, abort) and transcodes (start, progress,
// abort). The server session implements it; a module can be handed another
// link in its place before it is initialised.

#include "XAVCServerClass.h"

#include <cstdint>
#include <string>

class ServerTaskLink
{
public:
    virtual ~ServerTaskLink() = default;

    // 0 started (ids filled), 1 no free transfer session, other values failed.
    virtual XAVCServer::OPER_STATUS FileTransferWithCallback(const XAVCServer::TransferEndpoint& source,
                                                             const XAVCServer::TransferEndpoint& destination,
                                                             XAVCServer::TransferIds& ids) = 0;
    // Per cent of the server's transfer of that file, 0 when it lists none,
    // -1 when not connected.
    virtual int32_t GetTransferProgress(int32_t ignored, const std::string& fileName) = 0;
    // -1 aborts every data session of the server.
    virtual bool AbortTransfer(int32_t dataSession) = 0;
    // 0 accepted, otherwise the refusal's number (9 when not connected).
    virtual int32_t FileTranscodeStart(uint32_t fileId, const std::string& transcodeName) = 0;
    virtual bool FileTranscodeAbort(uint32_t fileId) = 0;
    // False when refused: progress then holds the refusal's last number, or
    // stays untouched when no answer came.
    virtual bool FileTranscodeProgress(uint32_t fileId, int32_t& progress) = 0;
};
