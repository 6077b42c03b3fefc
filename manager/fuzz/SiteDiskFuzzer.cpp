// Replies to the SITE DISK frames of every sense and query the manager
// sends. The first byte picks the call; with bit 7 set the rest are the reply
// lines as they stand, otherwise the rest are the reply's bytes, sent as one
// "200 " line of hexadecimal pairs. The second byte is the port asked about.
#include "FuzzCheck.h"
#include "ScriptedServer.h"
#include "XAVCServerClass.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using kuvo_fuzz::ScriptedServer;

namespace {

void ask(XAVCServer::XAVCServerClass& server, int call, uint8_t port)
{
    uint8_t a = 0, b = 0, c = 0;
    int32_t x = 0, y = 0, z = 0, w = 0;
    uint8_t record[1024] = {0};
    switch (call) {
    case 0: server.LoopPlayModeSense(port, a, x, y); break;
    case 1: server.GetFeedPlayMode(port); break;
    case 2: server.GetRemainTime(x, port); break;
    case 3: {
        std::vector<uint32_t> values;
        server.GetLoopRecRemainTime(a, 0, values, x);
        FUZZ_CHECK(values.size() <= 1024);
        break;
    }
    case 4: server.SystemFrequency(); break;
    case 5: server.PortConfig(port, record); break;
    case 6: server.PortConfig(port, x, y, z, w, a); break;
    case 7: server.PortDFFlag(port, a); break;
    case 8: server.MonitorOutType(port); break;
    case 9: server.GetCutOutOutputMode(port); break;
    case 10: server.GetCutOutMode(port, a); break;
    case 11: server.DualPortVFxStatusSense(port, a, b, c); break;
    case 12: server.AudioJogMutingSense(port, a); break;
    case 13: server.MonitorDispSense(port); break;
    case 14: server.StorageStatusSense(a); break;
    case 15: server.FileStatusSense(port, 1); break;
    case 16: server.GetSetInfo(record); break;
    case 17: server.OrvikSystemFormatSense(record); break;
    case 18: server.OptionBoardExistInfoSense(a, b); break;
    case 19: server.RefLockStatusSense(port, a); break;
    case 20: server.TotalSharePlayStatusSense(record); break;
    case 21: {
        std::map<int32_t, std::vector<uint32_t>> status;
        server.MeltStatusSense(status);
        break;
    }
    case 22: server.MeltAvaiableRecPortSense(port, a, b); break;
    case 23: {
        uint8_t map[8] = {0};
        server.PortSyncModeSense(a, map);
        break;
    }
    case 24: server.ProgramPreviewStatusSense(a, b, c); break;
    default: server.TotalSystemStatusSense(record); break;
    }
}

constexpr int kCalls = 26;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kuvo_fuzz::setUpProcess();
    ScriptedServer::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool rawLines = data[0] & 0x80;
    const std::string reply = rawLines ? std::string(reinterpret_cast<const char*>(data + 2), size - 2)
                                       : ScriptedServer::hexReply(data + 2, size - 2);
    // Status senses ask on the status session, the others on the command
    // session: both sessions get the reply after their login.
    ScriptedServer& peer = ScriptedServer::shared();
    peer.play({ScriptedServer::kLogin + reply, ScriptedServer::kLogin + reply}, {});
    XAVCServer::XAVCServerClass server;
    if (server.Open("127.0.0.1", 18) == 0)
        ask(server, (data[0] & 0x7F) % kCalls, data[1] % 9);
    server.Close();
    peer.finish();
    return 0;
}
