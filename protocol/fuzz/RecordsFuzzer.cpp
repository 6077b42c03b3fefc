// Every record reader of the protocol: the first byte picks the record (or
// container of records), the rest is read as it. Whatever reads must write
// out and read back to the same bytes.
#include "FuzzCheck.h"
#include "RecordReaders.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kuvo_fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::size_t count = 0;
    const kuvo_fuzz::RecordReader *readers = kuvo_fuzz::recordReaders(&count);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    readers[data[0] % count].readWriteRead(bytes);
    return 0;
}
