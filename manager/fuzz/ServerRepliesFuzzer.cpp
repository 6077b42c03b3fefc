// Reply lines on a server's control connection after a good login. The
// first byte picks the wait that reads them: one awaited code, one of two
// texts, the numeric waits, the multi-line STAT and file-list replies, the
// transcode start and progress replies. Every line is also read by the
// last-number and passive-reply readers.
#include "ControlSocket.h"
#include "FuzzCheck.h"
#include "PassiveReply.h"
#include "ScriptedServer.h"
#include "XAVCServerClass.h"

#include <cstddef>
#include <cstdint>
#include <list>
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
    if (size < 1)
        return 0;
    const std::string lines(reinterpret_cast<const char*>(data + 1), size - 1);

    XAVCServer::ControlSocket control;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find("\r\n", at);
        const std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        at = end == std::string::npos ? lines.size() : end + 2;
        const int32_t last = control.GetLastNumber(line);
        FUZZ_CHECK(last >= -1);
        std::string six;
        if (XAVCServer::PassiveReply::Parse(line, six)) {
            uint8_t address[4];
            uint16_t port = 0;
            if (XAVCServer::PassiveReply::Numbers(six, address, port))
                FUZZ_CHECK(port != 0);
            XAVCServer::XAVCServerClass::PassiveAddressAllowed(six, "127.0.0.1");
        }
    }

    ScriptedServer& peer = ScriptedServer::shared();
    peer.play({ScriptedServer::kLogin + lines}, {});
    if (control.Open("127.0.0.1", 255) == 0) {
        int32_t number = 0;
        std::list<std::string> reply;
        switch (data[0] % 9) {
        case 0: control.WaitResponseCode("250 ", &number); break;
        case 1: control.WaitResponseCode("125 ", "150 "); break;
        case 2: control.WaitResponseCodeInt4(125, 150, 421, 450, &number); break;
        case 3: control.WaitResponseCodeInt5(125, 150, 421, 426, 450, &number, 1); break;
        case 4: control.StorageSTAT("/InternalStorage1", reply); break;
        case 5: control.FileSTAT("/InternalStorage1/C111A", reply); break;
        case 6: control.SITEASTA(reply); break;
        case 7: control.SITESTTR(5, "clip"); break;
        default: {
            int32_t start = 0, cut = 0;
            control.SITEPRTR(5, number);
            control.SITENXSP("1 2\r\n", start, cut);
            break;
        }
        }
        for (const std::string& l : reply)
            FUZZ_CHECK(l.size() <= lines.size());
    }
    control.Close();
    peer.finish();
    return 0;
}
