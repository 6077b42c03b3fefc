// The clip-number image and the camera-source record read from any bytes.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "DragDropData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), int(size));
    ClipNum clip;
    if (clipNumFromImage(payload, &clip))
        (void)clipNumImage(clip);
    CamSource cam;
    if (camSourceFromRecord(payload, &cam))
        (void)camSourceRecord(cam);
    return 0;
}
