#include "YVTFrameReader.h"

#include <QtGlobal>

YVTFrameReader::Result YVTFrameReader::read(const char *data, int size, int *used)
{
    int p = 0;
    while (p < size) {
        const int b = quint8(data[p]);
        const int from = p;
        switch (m_state) {
        case Command:
            m_command = b;
            m_payload.clear();
            m_frameBytes = 0;
            m_state = ParamTag;
            ++p;
            break;
        case ParamTag:
            m_state = b == 0 ? ChunkCount : ParamLength;
            ++p;
            break;
        case ParamLength:
            m_left = b;
            m_state = b == 0 ? ParamTag : ParamBytes;
            ++p;
            break;
        case ChunkCount:
            ++p;
            if (b == 0) {
                m_state = Command;
                *used = p;
                return Frame;
            }
            m_left = b;
            m_state = ChunkBytes;
            break;
        case ParamBytes:
        case ChunkBytes: {
            const int n = qMin(m_left, size - p);
            if (m_state == ChunkBytes)
                m_payload.append(data + p, n);
            p += n;
            m_left -= n;
            if (m_left == 0)
                m_state = m_state == ChunkBytes ? ChunkCount : ParamTag;
            break;
        }
        }
        m_frameBytes += p - from;
        if (m_frameBytes > m_maxFrameBytes) {
            *used = p;
            return TooLarge;
        }
    }
    *used = p;
    return NeedMore;
}

QByteArray YVTFrameReader::takePayload()
{
    QByteArray out;
    out.swap(m_payload);
    return out;
}
