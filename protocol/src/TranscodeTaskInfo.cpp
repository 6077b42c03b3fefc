#include "TranscodeTaskInfo.h"

namespace {
const char *const kStateTexts[] = {"Queued", "Starting", "Started", "Processing",
                                   "Completed", "Canceled", "Failed"};
constexpr int kStateCount = int(sizeof kStateTexts / sizeof kStateTexts[0]);
} // namespace

QString TranscodeTaskInfo::stateText(int state)
{
    if (state < 0 || state >= kStateCount)
        return QString();
    return QString::fromLatin1(kStateTexts[state]);
}

int TranscodeTaskInfo::stateOfText(const QString &text)
{
    for (int i = 0; i < kStateCount; ++i)
        if (text == QLatin1String(kStateTexts[i]))
            return i;
    return -1;
}

bool operator==(const TranscodeTaskInfo &a, const TranscodeTaskInfo &b)
{
    return a.serverId == b.serverId && a.clipId == b.clipId && a.client == b.client
        && a.statusText == b.statusText && a.transcodeFile == b.transcodeFile && a.progress == b.progress
        && a.time1 == b.time1 && a.time2 == b.time2 && a.time3 == b.time3 && a.tcText == b.tcText;
}

QDataStream &operator<<(QDataStream &s, const TranscodeTaskInfo &t)
{
    s << t.serverId << t.clipId << t.client << t.statusText << t.transcodeFile << t.progress << t.time1
      << t.time2 << t.time3 << t.tcText;
    return s;
}

QDataStream &operator>>(QDataStream &s, TranscodeTaskInfo &t)
{
    using qvr::readField;
    readField(s, t.serverId);
    readField(s, t.clipId);
    readField(s, t.client);
    readField(s, t.statusText);
    readField(s, t.transcodeFile);
    readField(s, t.progress);
    readField(s, t.time1);
    readField(s, t.time2);
    readField(s, t.time3);
    readField(s, t.tcText);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<TranscodeTaskInfo> &v)
{
    return qvr::readVector(s, v);
}
