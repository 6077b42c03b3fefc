#include "core/KuBase64.h"
#include "fileio/KuResultCodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string Narrow(const char16_t* text, uint32_t n)
{
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += char(text[i]);
    return s;
}

// The text a coreutils coder makes of the bytes, as one line.
std::string Coreutils(const std::string& command, const std::vector<uint8_t>& bytes)
{
    char path[] = "/tmp/kubase64XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (!bytes.empty()) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    close(fd);
    std::string out;
    if (FILE* pipe = popen((command + " -w0 " + path).c_str(), "r")) {
        char buffer[256];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        EXPECT_EQ(pclose(pipe), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    unlink(path);
    return out;
}

std::string Encode(const std::vector<uint8_t>& bytes, uint32_t flags)
{
    uint32_t length = KuBase64EncodeGetRequiredLength(uint32_t(bytes.size()), flags);
    std::u16string text(length, u'#');
    const uint8_t none = 0;
    EXPECT_EQ(KuBase64Encode(bytes.empty() ? &none : bytes.data(), uint32_t(bytes.size()), text.data(), &length, flags),
              KU_S_OK);
    return Narrow(text.data(), length);
}

std::vector<uint8_t> Decode(const std::u16string& text)
{
    uint32_t length = KuBase64DecodeGetRequiredLength(uint32_t(text.size()));
    std::vector<uint8_t> out(length + 1);
    EXPECT_EQ(KuBase64Decode(text.data(), uint32_t(text.size()), out.data(), &length), KU_S_OK);
    out.resize(length);
    return out;
}

// The line framing of the encoder around the plain text: a break before,
// lines of 76, a break after, and one more when full lines end the text.
std::string Framed(const std::string& plain, size_t bytes)
{
    std::string out = "\r\n";
    for (size_t at = 0; at < plain.size(); at += 76)
        out += plain.substr(at, 76) + "\r\n";
    // No bytes: the break after the (empty) text; full lines only: the
    // break of the empty last line.
    if (bytes % 57 == 0)
        out += "\r\n";
    return out;
}

} // namespace

TEST(Base64, MatchesCoreutilsOnRandomBlocks)
{
    std::mt19937 random(52);
    for (size_t n = 0; n <= 67; ++n) {
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes)
            b = uint8_t(random());
        const std::string plain = Coreutils("base64", bytes);
        SCOPED_TRACE(n);
        EXPECT_EQ(Encode(bytes, KU_BASE64_NO_CRLF), plain);
        EXPECT_EQ(Encode(bytes, 0), Framed(plain, n));
        std::string unpadded = plain;
        while (!unpadded.empty() && unpadded.back() == '=')
            unpadded.pop_back();
        EXPECT_EQ(Encode(bytes, KU_BASE64_NO_PAD | KU_BASE64_NO_CRLF), unpadded);
        for (uint32_t flags = 0; flags < 4; ++flags) {
            const std::string text = Encode(bytes, flags);
            EXPECT_LE(text.size(), KuBase64EncodeGetRequiredLength(uint32_t(n), flags));
            EXPECT_EQ(Decode(Wide(text)), bytes) << "flags " << flags;
        }

        std::string hex = Coreutils("basenc --base16", bytes);
        uint32_t length = KuHexEncodeGetRequiredLength(uint32_t(n));
        std::u16string text(length, u'#');
        const uint8_t none = 0;
        ASSERT_EQ(KuHexEncode(n ? bytes.data() : &none, uint32_t(n), text.data(), &length), KU_S_OK);
        EXPECT_EQ(Narrow(text.data(), length), hex);
        for (auto& c : hex)
            c = char(tolower(c));
        std::vector<uint8_t> back(KuHexDecodeGetRequiredLength(uint32_t(hex.size())));
        length = uint32_t(back.size());
        const std::u16string wideHex = Wide(hex);
        ASSERT_EQ(KuHexDecode(wideHex.data(), uint32_t(hex.size()), back.data(), &length), KU_S_OK);
        back.resize(length);
        EXPECT_EQ(back, bytes);
    }
}

TEST(Base64, EncoderFramingAndLengths)
{
    struct Case {
        std::string bytes;
        uint32_t flags;
        std::string text;
    } cases[] = {
        {"abc", 0, "\r\nYWJj\r\n"},
        {"abc", KU_BASE64_NO_CRLF, "YWJj"},
        {"a", 0, "\r\nYQ==\r\n"},
        {"a", KU_BASE64_NO_PAD | KU_BASE64_NO_CRLF, "YQ"},
        {"", 0, "\r\n\r\n"},
        {"", KU_BASE64_NO_CRLF, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Encode(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), c.flags), c.text) << c.bytes;

    EXPECT_EQ(KuBase64EncodeGetRequiredLength(3, 0), 10u);
    EXPECT_EQ(KuBase64EncodeGetRequiredLength(3, KU_BASE64_NO_CRLF), 4u);
    const std::string line57 = Encode(std::vector<uint8_t>(57, 0xAB), 0);
    EXPECT_EQ(line57.size(), 82u);
    EXPECT_EQ(line57.substr(78), "\r\n\r\n");
    const std::string line58 = Encode(std::vector<uint8_t>(58, 0xAB), 0);
    EXPECT_EQ(line58.substr(78), "\r\nqw==\r\n");

    uint32_t tooShort = 9;
    char16_t text[16];
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(KuBase64Encode(abc, 3, text, &tooShort, 0), KU_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(KuBase64Encode(nullptr, 3, text, &tooShort, 0), KU_E_INVALIDARG);
    EXPECT_EQ(KuBase64Encode(abc, 3, nullptr, &tooShort, 0), KU_E_INVALIDARG);
    EXPECT_EQ(KuBase64Encode(abc, 3, text, nullptr, 0), KU_E_INVALIDARG);
}

TEST(Base64, DecoderSkipsForeignCharactersAndChecksRoom)
{
    EXPECT_EQ(Decode(u" Y W\r\nJ=j= "), std::vector<uint8_t>({'a', 'b', 'c'}));
    EXPECT_EQ(Decode(u"Y"), std::vector<uint8_t>());
    EXPECT_EQ(Decode(u"YWI"), std::vector<uint8_t>({'a', 'b'}));

    // Room is judged by (3 * n) / 4 even when the bytes would fit.
    const std::u16string padded = u"YQ==";
    uint8_t out[8];
    uint32_t length = 2;
    EXPECT_EQ(KuBase64Decode(padded.data(), 4, out, &length), KU_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(KuBase64Decode(nullptr, 4, out, &length), KU_E_INVALIDARG);

    const struct {
        uint32_t c;
        int32_t value;
    } chars[] = {{'A', 0}, {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52}, {'9', 61}, {'+', 62}, {'/', 63},
                 {'=', -1}, {'-', -1}, {0x100 + 'A', -1}};
    for (const auto& c : chars)
        EXPECT_EQ(KuBase64DecodeChar(c.c), c.value) << c.c;
}

TEST(Hex, PairsWithForeignCharactersAreSkipped)
{
    const std::u16string text = u"0A, 1f7";
    uint8_t out[8];
    uint32_t length = sizeof out;
    ASSERT_EQ(KuHexDecode(text.data(), uint32_t(text.size()), out, &length), KU_S_OK);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0x1F);

    length = 3; // n / 2 + 1 = 4 is needed
    EXPECT_EQ(KuHexDecode(text.data(), uint32_t(text.size()), out, &length), KU_E_BUFFER_TOO_SMALL);
    const uint8_t byte = 0x5C;
    char16_t two[2];
    length = 2; // 2 * n + 1 = 3 is needed
    EXPECT_EQ(KuHexEncode(&byte, 1, two, &length), KU_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(KuHexDigitValue('g'), 255);
    EXPECT_EQ(KuHexDigitValue('f'), 15);
}
