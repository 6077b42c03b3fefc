// Server file entries (432 bytes) as a server's pushes deliver them: a run of
// entries, each after one byte that says what the server pushed (insert,
// update, or delete of the entry's file id). Each entry goes into the
// module's file table and, as the registry does, into the clip or
// record-train record the controllers get.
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
    constexpr std::size_t kEntry = ServerFileTable::kEntrySize;
    ServerFileTable table;
    for (std::size_t at = 0; at + 1 + kEntry <= size; at += 1 + kEntry) {
        const uint8_t op = data[at];
        const QByteArray entry(reinterpret_cast<const char*>(data + at + 1), int(kEntry));
        ServerFileInfo file;
        bool decoded = false;
        switch (op % 3) {
        case 0: decoded = table.onFileInserted(entry, &file); break;
        case 1: decoded = table.onFileUpdated(entry, &file); break;
        default: table.onFileDeleted(quint16((uint8_t(entry[2]) << 8) | uint8_t(entry[3]))); break;
        }
        if (!decoded)
            continue;
        FUZZ_CHECK(file.fileEntry == entry);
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
    FUZZ_CHECK(table.count() <= int(size / (1 + kEntry)));
    table.subClipTotalLength();
    return 0;
}
