// Open and ReadFrame(0) of 1920x1080 v210 and I420 files asking for BGRA,
// through the instance and the test reader of raw pictures, and the v210
// and 16-bit ARGB conversions alone, plain and vector. Times per frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

#include "fileio/CKuFileIo.h"
#include "fileio/ColorConversion.h"
#include "fileio/tests/RawReadFileClass.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> RandomBytes(size_t size)
{
    std::mt19937 random(42);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

const fs::path& Folder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("kufileio-bench-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

std::u16string MakeFile(const std::string& name, size_t frameBytes)
{
    const fs::path file = Folder() / name;
    const std::vector<uint8_t> bytes = RandomBytes(frameBytes * 2);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return file.u16string();
}

void OpenAndReadFrame(benchmark::State& state, const std::u16string& path)
{
    auto rawClass = std::make_shared<RawReadFileClass>();
    for (auto _ : state) {
        CKuFileIo io([&] { return RawReadFileClass::MakeHost(rawClass); });
        if (io.Open(path.c_str(), 256) != 2) {
            state.SkipWithError("open failed");
            break;
        }
        ku_fileio::KuFileIoFrameDesc desc{};
        if (io.ReadFrame(0, 1, &desc, nullptr, nullptr, nullptr) != 0) {
            state.SkipWithError("read failed (is the scaler module built?)");
            break;
        }
        benchmark::DoNotOptimize(desc.data[0]);
        desc.buffer->Release();
    }
}

void OpenReadV210(benchmark::State& state)
{
    static const std::u16string path = MakeFile("g_1920x1080.v210", size_t((kWidth + 47) / 48 * 128) * kHeight);
    OpenAndReadFrame(state, path);
}
BENCHMARK(OpenReadV210)->Unit(benchmark::kMillisecond);

void OpenReadI420(benchmark::State& state)
{
    static const std::u16string path = MakeFile("g_1920x1080.i420", size_t(kWidth) * kHeight * 3 / 2);
    OpenAndReadFrame(state, path);
}
BENCHMARK(OpenReadI420)->Unit(benchmark::kMillisecond);

template <bool (*Convert)(uint8_t*, const uint8_t*, uint32_t, uint32_t)>
void ConvertFrame(benchmark::State& state, size_t sourceBytes)
{
    const std::vector<uint8_t> source = RandomBytes(sourceBytes);
    std::vector<uint8_t> destination(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        Convert(destination.data(), source.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(destination.data());
    }
}

void V210Plain(benchmark::State& s) { ConvertFrame<ConvertV210ToBGRA_Plain>(s, (kWidth + 47) / 48 * 128 * kHeight); }
void V210Vector(benchmark::State& s) { ConvertFrame<ConvertV210ToBGRA_SSE2>(s, (kWidth + 47) / 48 * 128 * kHeight); }
void Argb16Plain(benchmark::State& s) { ConvertFrame<ConvertARGB16ToBGRA_Plain>(s, size_t(kWidth) * 8 * kHeight); }
void Argb16Vector(benchmark::State& s) { ConvertFrame<ConvertARGB16ToBGRA_SSE2>(s, size_t(kWidth) * 8 * kHeight); }
BENCHMARK(V210Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(V210Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(Argb16Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(Argb16Vector)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    fs::remove_all(Folder());
    return 0;
}
