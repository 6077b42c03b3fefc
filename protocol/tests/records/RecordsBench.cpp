// Serialising and parsing a clip list of 10,000 records.

#include "ClipInfo.h"

#include <benchmark/benchmark.h>

namespace {

QVector<qvr::ClipInfo> makeClips(int count)
{
    QVector<qvr::ClipInfo> clips;
    clips.reserve(count);
    for (int i = 0; i < count; ++i) {
        qvr::ClipInfo c;
        c.fileName = QStringLiteral("C%1_0001.MXF").arg(i, 4, 10, QLatin1Char('0'));
        c.inTc = 0x0A000000 + i;
        c.outTc = 0x0A010000 + i;
        c.startTc = 0x0A000000;
        c.value5 = 0;
        c.length = quint32(1000 + i);
        c.inFrame = 0;
        c.outFrame = quint32(999 + i);
        c.width = 3840;
        c.height = 2160;
        c.baseRateCode = 29;
        c.frameRateCode = 59;
        c.scan = 2;
        c.codec = 5;
        c.date = QStringLiteral("20250131");
        c.time = QStringLiteral("142300");
        c.fileId = quint16(i);
        c.umid = QByteArray(32, char(i));
        c.serverSerial = 0x1A2B3C4D;
        c.keywords = QStringList{"goal", "replay", "", "", ""};
        c.memo = QStringLiteral("memo");
        c.clipId = QStringLiteral("%1A").arg(i % 1000, 3, 10, QLatin1Char('0'));
        c.clipName = QStringLiteral("Clip %1").arg(i);
        clips.append(c);
    }
    return clips;
}

void BM_SerialiseClips(benchmark::State &state)
{
    const QVector<qvr::ClipInfo> clips = makeClips(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = qvr::toBytes(clips);
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseClips(benchmark::State &state)
{
    const QByteArray in = qvr::toBytes(makeClips(int(state.range(0))));
    for (auto _ : state) {
        QVector<qvr::ClipInfo> clips;
        if (!qvr::fromBytes(in, clips) || clips.size() != state.range(0))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(clips.constData());
    }
    state.SetBytesProcessed(state.iterations() * in.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_SerialiseClips)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseClips)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
