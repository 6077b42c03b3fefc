// Remote-control byte streams: the first byte picks the piece size the
// stream arrives in; the frames read must not depend on it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QList>
#include <QPair>

#include "YVTFrameReader.h"

namespace {

constexpr int kCap = 64 * 1024;

QList<QPair<int, QByteArray>> readAll(const char *data, int size, int piece, bool *refused)
{
    YVTFrameReader reader(kCap);
    QList<QPair<int, QByteArray>> frames;
    *refused = false;
    for (int at = 0; at < size; at += piece) {
        const int end = qMin(size, at + piece);
        int pos = at;
        while (pos < end) {
            int used = 0;
            const YVTFrameReader::Result r = reader.read(data + pos, end - pos, &used);
            if (used <= 0 && r == YVTFrameReader::NeedMore)
                abort();  // no progress
            pos += used;
            if (r == YVTFrameReader::TooLarge) {
                *refused = true;
                return frames;
            }
            if (r == YVTFrameReader::Frame) {
                const QByteArray payload = reader.takePayload();
                if (payload.size() > kCap)
                    abort();
                frames.append(qMakePair(reader.command(), payload));
            }
        }
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const int piece = 1 + data[0] % 97;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const int n = int(size - 1);
    bool refusedWhole = false;
    bool refusedPieces = false;
    const auto whole = readAll(bytes, n, n > 0 ? n : 1, &refusedWhole);
    const auto pieces = readAll(bytes, n, piece, &refusedPieces);
    if (whole != pieces || refusedWhole != refusedPieces)
        abort();
    return 0;
}
