// Paint client byte streams: frames cut as the reader cuts them, each body
// read as a request, the strings it carried encoded back into a load status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "PaintServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<char[]> buffer(new char[kPaintBufferSize]);
    const char *p = reinterpret_cast<const char *>(data);
    size_t pos = 0;
    for (int frames = 0; frames < 64 && size - pos >= 4; ++frames) {
        const int length = paintFrameLength(p + pos);
        pos += 4;
        if (length < 0 || size_t(length) > size - pos)
            break;
        PaintRequest q;
        if (parsePaintRequest(p + pos, length, &q)) {
            PaintLoadStatus s;
            s.texts = QStringList{q.serverId, q.clipId, q.serverId, q.clipId};
            s.numbers = {q.a, q.b, q.c, q.tc};
            s.extra = QByteArray(p + pos, length);
            const char *msg = nullptr;
            int n = 0;
            if (encodePaintLoadStatus(buffer.get(), s, &msg, &n) && n > kPaintBufferSize)
                abort();
        }
        pos += size_t(length);
    }
    return 0;
}
