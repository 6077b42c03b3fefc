// A server's file list as its passive data connection delivers it: 432-byte
// entries until the end of the stream, each decoded into the file record the
// manager keeps and into the clip or record-train record the controllers
// get. Called directly on the input's whole entries (a trailing part entry
// is dropped, as the reader drops it).
#include "FileEntryTable.h"
#include "FuzzCheck.h"
#include "QVRDeviceCtrl.h"
#include "RecordStream.h"
#include "ServerFileInfo.h"
#include "ServerFileTable.h"

#include "ClipInfo.h"
#include "RecordTrainInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kuvo_fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::size_t entrySize = XAVCServer::FileEntryTable::kSize;
    static_assert(XAVCServer::FileEntryTable::kSize == std::size_t(ServerFileTable::kEntrySize), "one entry size");
    for (std::size_t at = 0; at + entrySize <= size; at += entrySize) {
        const QByteArray entry(reinterpret_cast<const char*>(data + at), int(entrySize));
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
