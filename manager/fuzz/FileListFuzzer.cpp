// A server's file list as its passive data connection delivers it: 432-byte
// entries until the end of the stream, each decoded into the file record the
// manager keeps and into the clip or record-train record the controllers get.
#include "FileEntryTable.h"
#include "FuzzCheck.h"
#include "QVRDeviceCtrl.h"
#include "RecordStream.h"
#include "ScriptedServer.h"
#include "ServerFileInfo.h"
#include "ServerFileTable.h"
#include "XAVCServerClass.h"

#include "ClipInfo.h"
#include "RecordTrainInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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
    peer.play({ScriptedServer::kLogin + peer.passiveReply() + ScriptedServer::kTransferComplete,
               ScriptedServer::kLogin},
              {std::string(reinterpret_cast<const char*>(data), size)});
    XAVCServer::XAVCServerClass server;
    std::vector<XAVCServer::FileEntryTable> files;
    const bool listed = server.Open("127.0.0.1", 18) == 0 && server.GetFileInfoAll(files);
    server.Close();
    peer.finish();
    if (!listed)
        return 0;

    // Whole entries only, each as it was sent.
    const std::size_t entrySize = XAVCServer::FileEntryTable::kSize;
    FUZZ_CHECK(files.size() == size / entrySize);
    for (std::size_t i = 0; i < files.size(); ++i) {
        FUZZ_CHECK(std::memcmp(files[i].bytes.data(), data + i * entrySize, entrySize) == 0);
        const QByteArray entry(reinterpret_cast<const char*>(files[i].bytes.data()), int(entrySize));
        ServerFileInfo file;
        if (!ServerFileTable::decodeEntry(entry, 0x15000002u, file))
            continue;
        FUZZ_CHECK(!file.fileName.isEmpty() && file.fileName.size() <= 55);
        if (file.entryType == 1 || file.entryType == 2) {
            qvr::ClipInfo clip;
            QVRDeviceCtrl::clipFromFileInfo(file, clip);
            qvr::toBytes(clip);
        } else {
            qvr::RecordTrainInfo train;
            QVRDeviceCtrl::recordTrainFromFileInfo(file, train);
            qvr::toBytes(train);
        }
    }
    return 0;
}
