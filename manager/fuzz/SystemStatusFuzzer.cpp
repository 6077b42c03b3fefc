// The total system status reply, from the reply's bytes (sent as the
// server's "200 " line of hexadecimal pairs) to the status store's port
// entries and port states.
#include "FuzzCheck.h"
#include "PortState.h"
#include "ScriptedServer.h"
#include "ServerSdk.h"
#include "ServerStatusClass.h"

#include <cstddef>
#include <cstdint>

using kuvo_fuzz::ScriptedServer;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kuvo_fuzz::setUpProcess();
    ScriptedServer::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedServer& peer = ScriptedServer::shared();
    peer.play({ScriptedServer::kLogin, ScriptedServer::kLogin + ScriptedServer::hexReply(data, size)}, {});
    ServerSdk sdk;
    if (sdk.Connect(QStringLiteral("127.0.0.1"), 18)) {
        ServerStatusClass status(&sdk, nullptr, nullptr, nullptr, nullptr);
        status.setPortCount(ServerStatusClass::kPorts);
        if (status.senseSystemStatus()) {
            FUZZ_CHECK(status.statusHead().size() <= 29);
            for (int port = 0; port < ServerStatusClass::kPorts; ++port)
                FUZZ_CHECK(status.portEntry(port).loadedName.size() <= 63);
            status.buildPortStates();
        }
        sdk.Logoff();
    }
    peer.finish();
    return 0;
}
