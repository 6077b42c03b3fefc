#include "ImageReaders.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> g_MediaCmpLimitMs{60000};

int HexByte(const char* p)
{
    auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const int h = digit(p[0]), l = digit(p[1]);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

bool FileExists(const char* name)
{
    struct stat st{};
    return ::stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// The program: KUVO_MEDIACMP, else "mediacmp" beside the running program.
std::string MediaCmpPath()
{
    if (const char* env = std::getenv("KUVO_MEDIACMP"))
        if (*env)
            return env;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "mediacmp";
    self[n] = '\0';
    std::string dir(self);
    const size_t slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/mediacmp";
}

} // namespace

int LoadBinaryImage(uint8_t* buffer, int64_t fileOffset, int32_t* length, int* complete, const char* fileName)
{
    FILE* f = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "Can't open \"%s\".\n", fileName ? fileName : "");
        return 1;
    }
    if (!length || *length < 0) {
        std::fprintf(stderr, "Illegal Parameter BufferNum(%d)\".\n", length ? *length : -1);
        std::fclose(f);
        return 2;
    }
    if (!buffer) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fclose(f);
        *length = size < 0 ? 0 : static_cast<int32_t>(std::min<long>(size, 0x7FFFFFFF));
        if (complete)
            *complete = 1;
        return 0;
    }
    const int32_t asked = *length;
    int ended = 0;
    size_t got = 0;
    if (std::fseek(f, static_cast<long>(fileOffset), SEEK_SET) == 0)
        got = std::fread(buffer, 1, static_cast<size_t>(asked), f);
    if (got < static_cast<size_t>(asked) || std::fgetc(f) == EOF)
        ended = 1;
    std::fclose(f);
    int32_t n = static_cast<int32_t>(got);
    if (n == 0 || ended) {
        // Raised to whole KiB with zeros, within what the caller accepts.
        int32_t raised = (n + 1023) & ~1023;
        if (raised > asked)
            raised = asked;
        if (raised > n)
            std::memset(buffer + n, 0, static_cast<size_t>(raised - n));
        n = raised;
    }
    *length = n;
    if (complete)
        *complete = ended;
    return 0;
}

int LoadIntelHexImage(uint8_t* buffer, uint32_t start, int32_t* length, int* complete, const char* fileName,
                      int widen)
{
    FILE* f = fileName ? std::fopen(fileName, "r") : nullptr;
    if (!f) {
        std::fprintf(stderr, "Can't open \"%s\".\n", fileName ? fileName : "");
        return 1;
    }
    if (!length || *length < 0 || (buffer && *length == 0)) {
        std::fprintf(stderr, "Illegal Parameter BufferNum(%d)\".\n", length ? *length : -1);
        std::fclose(f);
        return 2;
    }
    // The limit: the buffer's capacity, or the flash size for a size query.
    const uint64_t limit = *length > 0 ? static_cast<uint64_t>(*length) : (buffer ? 0 : kFlashBytes);
    const uint32_t factor = widen == 1 || widen == 2 ? 2 : 1;
    // Every line is checked first, so a bad file stores nothing.
    for (int pass = 0; pass < 2; ++pass) {
        std::rewind(f);
        int done = 1;
        uint64_t base = 0, end = 0;
        bool seenData = false, hasEnd = false;
        std::string line;
        int lineNo = 0;
        char chunk[1024];
        bool stop = false;
        while (!stop && std::fgets(chunk, sizeof chunk, f)) {
            line += chunk;
            if (!line.empty() && line.back() != '\n' && !std::feof(f))
                continue;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            ++lineNo;
            const std::string text = line;
            line.clear();
            if (text.empty() || text[0] != ':')
                continue;
            const int count = text.size() >= 3 ? HexByte(text.c_str() + 1) : -1;
            if (count < 0 || text.size() < 11 + 2 * static_cast<size_t>(count)) {
                std::fprintf(stderr, "ByteCount(%02x) != str.length(%02x)\n", count < 0 ? 0 : count,
                             text.size() >= 11 ? static_cast<int>((text.size() - 11) / 2) : 0);
                std::fclose(f);
                return 3;
            }
            std::vector<int> bytes(static_cast<size_t>(count) + 5);
            int sum = 0;
            for (size_t k = 0; k < bytes.size(); ++k) {
                bytes[k] = HexByte(text.c_str() + 1 + 2 * k);
                if (bytes[k] < 0) {
                    std::fprintf(stderr, "Bad hexadecimal digit in line %d\n", lineNo);
                    std::fclose(f);
                    return 3;
                }
                sum += bytes[k];
            }
            if ((sum & 0xFF) != 0) {
                std::fprintf(stderr, "Bad checksum in line %d\n", lineNo);
                std::fclose(f);
                return 3;
            }
            if (pass == 0)
                continue;
            const int type = bytes[3];
            if (type == 0x00) {
                seenData = true;
                const uint64_t address = (static_cast<uint64_t>(bytes[1]) << 8 | bytes[2]) * factor + base;
                const uint64_t n = static_cast<uint64_t>(count) * factor;
                if (address >= start) {
                    const uint64_t offset = address - start;
                    if (limit && offset + n > limit) {
                        done = 0;
                        break;
                    }
                    if (buffer) {
                        for (int k = 0; k < count; ++k) {
                            const uint8_t b = static_cast<uint8_t>(bytes[4 + static_cast<size_t>(k)]);
                            if (factor == 1) {
                                buffer[offset + static_cast<uint64_t>(k)] = b;
                            } else {
                                buffer[offset + 2 * static_cast<uint64_t>(k)] = widen == 1 ? 0 : b;
                                buffer[offset + 2 * static_cast<uint64_t>(k) + 1] = widen == 1 ? b : 0;
                            }
                        }
                    }
                }
                end = address + n;
                hasEnd = true;
            } else if (type == 0x01) {
                stop = true;
            } else if (type == 0x04) {
                if (seenData)
                    base += 0x10000ull * factor;
            } else if (type == 0x02 && count == 2) {
                // Extended segment address (what objcopy writes below 1 MiB):
                // the base is the segment times 16.
                base = (static_cast<uint64_t>(bytes[4]) << 8 | bytes[5]) * 16 * factor;
            }
        }
        if (pass == 1) {
            std::fclose(f);
            uint64_t image = hasEnd && end >= start ? end - start : 0;
            const uint64_t raised = (image + 1023) & ~uint64_t(1023);
            if (!limit || (done && raised <= limit)) {
                if (buffer && raised > image)
                    std::memset(buffer + image, 0, static_cast<size_t>(raised - image));
                image = raised;
            }
            *length = static_cast<int32_t>(std::min<uint64_t>(image, 0x7FFFFFFF));
            if (complete)
                *complete = done;
            return 0;
        }
    }
    std::fclose(f);
    return 0;
}

int ReadAumRecord(FILE* file, uint8_t* record)
{
    if (!file || !record || std::fread(record, 1, 16, file) != 16)
        return 16;
    uint32_t length = 0;
    std::memcpy(&length, record + 4, 4);
    const uint32_t rest = length - 16;
    if (rest > 0x1FFF0) {
        std::printf("Invalid dataSize %08x\n", length);
        return 3;
    }
    if (rest == 0 || std::fread(record + 16, 1, rest, file) != rest)
        return 16;
    return 0;
}

int ReadVersionNumber(const char* fileName, const char* key, uint8_t* value)
{
    FILE* f = fileName ? std::fopen(fileName, "r") : nullptr;
    if (!f) {
        std::fprintf(stderr, "Can't open \"%s\".\n", fileName ? fileName : "");
        return 1;
    }
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    const char* at = key ? std::strstr(text, key) : nullptr;
    if (!at) {
        std::fprintf(stderr, "バージョン情報 %s が見つかりません\n", key ? key : "");
        return 2;
    }
    while (*at && !std::isdigit(static_cast<unsigned char>(*at)))
        ++at;
    if (!*at) {
        std::fprintf(stderr, "バージョン番号 %s が見つかりません\n", key);
        return 3;
    }
    if (value)
        *value = static_cast<uint8_t>(std::strtoul(at, nullptr, 16));
    return 0;
}

void SetMediaCmpTimeLimitMs(int ms)
{
    g_MediaCmpLimitMs = ms;
}

int RunMediaCmp(const char* fileA, const char* fileB, const char* options)
{
    if (!fileA || !fileB) {
        std::printf("file is not found\n");
        return 1;
    }
    if (std::strlen(fileA) + std::strlen(fileB) + (options ? std::strlen(options) : 0) > 491) {
        std::printf("command is too long\n");
        return 2;
    }
    if (!FileExists(fileA)) {
        std::fprintf(stderr, "Can't find SrcA file(\"%s\").\n", fileA);
        return 3;
    }
    if (!FileExists(fileB)) {
        std::fprintf(stderr, "Can't find SrcB file(\"%s\").\n", fileB);
        return 3;
    }
    const std::string program = MediaCmpPath();
    std::vector<std::string> args = {program, "-f"};
    if (options) {
        std::string word;
        for (const char* p = options;; ++p) {
            if (*p == ' ' || *p == '\0') {
                if (!word.empty())
                    args.push_back(word);
                word.clear();
                if (!*p)
                    break;
            } else {
                word += *p;
            }
        }
    }
    args.push_back(fileA);
    args.push_back(fileB);
    if (options)
        std::printf("%s -f %s %s %s\n", program.c_str(), options, fileA, fileB);
    else
        std::printf("%s -f %s %s\n", program.c_str(), fileA, fileB);
    std::fflush(stdout);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // Started with its argument vector: no shell sees the names.
    const pid_t child = ::fork();
    if (child < 0)
        return 4;
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_MediaCmpLimitMs.load());
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child)
            break;
        if (r < 0)
            return 4;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            std::printf("mediacmp did not end within %d ms: stopped\n", g_MediaCmpLimitMs.load());
            return 5;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status))
        return 4;
    if (WEXITSTATUS(status) == 127)
        return 4;
    return WEXITSTATUS(status);
}
