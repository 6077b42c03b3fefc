#include "TimecodeLabel.h"

#include "Timecode.h"

void writeTimecodeLabel(QString &label, int32_t timecode)
{
    const uint32_t u = uint32_t(timecode);
    const int field[4] = {int(u >> 24), int((u >> 16) & 0xFF), int((u >> 8) & 0xFF), int(u & 0xFF)};
    const bool valid = field[0] <= 23 && field[1] <= 59 && field[2] <= 59 && field[3] <= 29;
    const QChar last = cmn::drop_frame_display() ? QLatin1Char(';') : QLatin1Char(':');
    if (label.size() != 11)
        label = QStringLiteral("00:00:00:00");
    QChar *d = label.data();
    for (int k = 0; k < 4; ++k) {
        d[3 * k] = valid ? QChar('0' + field[k] / 10) : QLatin1Char('-');
        d[3 * k + 1] = valid ? QChar('0' + field[k] % 10) : QLatin1Char('-');
        if (k < 3)
            d[3 * k + 2] = k == 2 ? last : QLatin1Char(':');
    }
}
