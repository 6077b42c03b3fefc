// The total system status reply, from the server's "200 " line of
// hexadecimal pairs (the input's bytes) to the status store's port entries
// and port states, called directly: the line's pairs decoded, the joined
// frames laid out as the record, the record taken into the store.
#include "FuzzCheck.h"
#include "PortState.h"
#include "ServerStatusClass.h"
#include "SiteFrame.h"
#include "XAVCServerClass.h"
#include "XAVCServerRecords.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kuvo_fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string line = "200 ";
    for (std::size_t i = 0; i < size; ++i) {
        line.push_back(digits[data[i] >> 4]);
        line.push_back(digits[data[i] & 15]);
    }
    line += "\r\n";
    uint8_t reply[XAVCServer::SiteFrame::kReplySize] = {0};
    const int decoded = XAVCServer::SiteFrame::DecodeReply(line, reply);
    FUZZ_CHECK(decoded >= 0 && std::size_t(decoded) <= sizeof reply);

    XAVCServer::XAVCServerClass server;
    QByteArray block(int(XAVCServer::TotalSystemStatus::kSize), '\0');
    server.ApplyTotalSystemStatusReply(reply, reinterpret_cast<uint8_t*>(block.data()));

    ServerStatusClass status(nullptr, nullptr, nullptr, nullptr, nullptr);
    status.setPortCount(ServerStatusClass::kPorts);
    status.applySystemStatus(block);
    FUZZ_CHECK(status.statusHead().size() <= 29);
    for (int port = 0; port < ServerStatusClass::kPorts; ++port)
        FUZZ_CHECK(status.portEntry(port).loadedName.size() <= 63);
    status.buildPortStates();
    return 0;
}
