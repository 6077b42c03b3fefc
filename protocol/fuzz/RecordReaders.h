#pragma once
// Every record reader of the protocol, as a table the records target picks
// from: each entry reads bytes as its record (or container of records).

#include <QByteArray>

#include <cstddef>

namespace kuvo_fuzz {

struct RecordReader {
    const char *name;
    // Reads bytes; when they read, writes the value out, reads that again
    // and checks that the second writing equals the first. Returns whether
    // the bytes read and were used up exactly.
    bool (*readWriteRead)(const QByteArray &bytes);
};

const RecordReader *recordReaders(std::size_t *count);

} // namespace kuvo_fuzz
