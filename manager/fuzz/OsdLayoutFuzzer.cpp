// The on-screen display layouts of client command 58 (port -> item id ->
// item) read as a client sends them, then rendered into the records the
// server gets: every record keeps its size whatever the layout holds.
#include "FuzzCheck.h"
#include "MonitorOsd.h"
#include "RecordStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kuvo_fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QDataStream in(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    qvr::setupStream(in);
    OsdLayout layout;
    qvr::readMap(in, layout);
    MonitorOsdLayout osd;
    const QList<int> ports = osd.replace(layout);
    const auto records = osd.records(ports, [](int key) { return QString::number(key); });
    for (const QByteArray& r : records)
        FUZZ_CHECK(r.size() == 308);
    return 0;
}
