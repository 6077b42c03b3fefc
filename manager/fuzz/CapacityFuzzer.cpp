// A server's capacity report as its passive data connection delivers it:
// lines of text up to the end of the stream, taken whole or refused.
#include "FuzzCheck.h"
#include "ScriptedServer.h"
#include "XAVCServerClass.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

using kuvo_fuzz::ScriptedServer;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kuvo_fuzz::setUpProcess();
    ScriptedServer::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string report(reinterpret_cast<const char*>(data), size);
    ScriptedServer& peer = ScriptedServer::shared();
    peer.play({ScriptedServer::kLogin + peer.passiveReply() + ScriptedServer::kTransferComplete,
               ScriptedServer::kLogin},
              {report});
    XAVCServer::XAVCServerClass server;
    std::string text;
    const bool ok = server.Open("127.0.0.1", 18) == 0 && server.GetServerCapacity(text);
    server.Close();
    peer.finish();
    if (ok) {
        FUZZ_CHECK(text == report);
        QString::fromLatin1(text.c_str());
    }
    return 0;
}
