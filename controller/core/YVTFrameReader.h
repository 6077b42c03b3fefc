#pragma once
// The remote-control server's frame reader (see YVTCtrlServer.h for the
// frame).

#include <QByteArray>

// Reads frames off a byte stream as the bytes arrive, looking at each byte
// once. A frame whose parameter and data bytes pass the cap is refused.
class YVTFrameReader {
public:
    enum Result { NeedMore, Frame, TooLarge };
    explicit YVTFrameReader(int maxFrameBytes) : m_maxFrameBytes(maxFrameBytes) {}

    // Reads from data until one frame is complete or the bytes run out;
    // *used tells how many bytes it took. After Frame, command() and
    // takePayload() give it; after TooLarge the stream is unusable.
    Result read(const char *data, int size, int *used);
    int command() const { return m_command; }
    QByteArray takePayload();

private:
    enum State { Command, ParamTag, ParamLength, ParamBytes, ChunkCount, ChunkBytes };
    int m_maxFrameBytes;
    State m_state = Command;
    int m_command = 0;
    int m_left = 0;  // bytes still to come of the current entry or chunk
    qint64 m_frameBytes = 0;
    QByteArray m_payload;
};
