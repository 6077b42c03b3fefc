#pragma once
// Development of RAW camera frames into picture planes. This machine has
// no RAW developer: this module keeps the calling interface and hands the
// essence bytes through unchanged as the first (RGBA) plane, so that the
// callers' file handling and plane management can run and be tested.
// Every result is 0 for success.

#include <cstdint>

namespace kuvo_raw_dev {

// Development settings, as 32-bit words from the start.
// words[0]: 1 (record version); words[1]: mode, 0x60 UHD output, 0x61 HD
// output; words[2]: quality word of the mode; words[5]: white level.
struct RawDevControl3 {
    uint32_t words[16];
};

struct RawDevControlColorConv {
    uint32_t version;
    uint32_t colorSpace;
    uint32_t depth;
    uint32_t gammaCode;
    uint32_t black;
    uint32_t white;
    float gain[3];
    float offset[3];
    float saturation;
    float reserved[3];
};

// What a development produces: the byte sizes of up to three planes (0: no
// plane) and the picture size.
struct RawDevAttribute2 {
    uint32_t planeBytes[3];
    uint32_t width;
    uint32_t height;
    uint32_t reserved[3];
};

// Input: plane[0] with size[0] bytes of frame data. Output: the planes the
// caller allocated with the sizes of RawDevAttribute2.
struct RawDevBuffer {
    void* plane[3];
    uint32_t size[3];
};

class KuvoRawDevInternal {
public:
    static KuvoRawDevInternal* create();
    static void destroy(KuvoRawDevInternal* object);

    int getAttribute(const RawDevControl3* control, const RawDevControlColorConv* color,
                     RawDevAttribute2* out);
    int initialize(const RawDevControl3* control, const RawDevControlColorConv* color);
    int process(RawDevBuffer* input, RawDevBuffer* output);
    void deinitialize();
    // The text of the last error, into buffer (256 bytes); returns buffer.
    char* getLastError(char* buffer, int size = 256);

private:
    KuvoRawDevInternal() = default;
    int fail(const char* text);

    bool m_initialized = false;
    uint32_t m_planeBytes = 0;
    char m_error[256] = {};
};

} // namespace kuvo_raw_dev
