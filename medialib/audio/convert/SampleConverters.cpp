// Every block converter and channel mixer between the sample types, one
// template per family: the source is decoded to a value at full scale 1,
// scaled by the gain (in double precision, or in single precision where a
// destination's rules say so), brought to the destination's scale and
// encoding, and for mixers added to the stored sample by the
// destination's way of adding (saturating, wrapping, or in floating
// point). The few paths at a gain of exactly 1 that give other results
// than the general rule (copies keeping every bit, the 24-bit words taken
// as they stand) are written out.
#include "audio/convert/SampleTypes.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

enum class T { U8, S8, S16, S16BE, S24, S24BE, S32, S32BE, S16RA, S24U, F32, F32BE, F64, F64BE };
constexpr int kTypes = 14;

constexpr size_t Bytes(T t)
{
    switch (t) {
    case T::U8: case T::S8: return 1;
    case T::S16: case T::S16BE: return 2;
    case T::S24: case T::S24BE: return 3;
    case T::F64: case T::F64BE: return 8;
    default: return 4;
    }
}

constexpr bool IsInt(T t) { return t != T::F32 && t != T::F32BE && t != T::F64 && t != T::F64BE; }
constexpr bool IsSingle(T t) { return t == T::F32 || t == T::F32BE; }

constexpr int Shift(T t)
{
    switch (t) {
    case T::U8: case T::S8: return 7;
    case T::S16: case T::S16BE: case T::S16RA: return 15;
    case T::S24: case T::S24BE: case T::S24U: return 23;
    default: return 31;
    }
}

constexpr double Scale(T t) { return 1.0 / double(int64_t(1) << Shift(t)); }

uint64_t Load64(const uint8_t* p, bool bigEndian)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(p[bigEndian ? 7 - i : i]) << (8 * i);
    return v;
}

uint32_t Load32(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                     : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Store32(uint8_t* p, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        p[bigEndian ? 3 - i : i] = uint8_t(v >> (8 * i));
}

void Store64(uint8_t* p, uint64_t v, bool bigEndian)
{
    for (int i = 0; i < 8; ++i)
        p[bigEndian ? 7 - i : i] = uint8_t(v >> (8 * i));
}

int64_t SignExtend24(uint32_t v)
{
    return int64_t(int32_t(v << 8) >> 8);
}

// The integer of an integer sample.
template <T S>
int64_t ReadInt(const uint8_t* p)
{
    if constexpr (S == T::U8)
        return int64_t(p[0]) - 128;
    else if constexpr (S == T::S8)
        return int64_t(int8_t(p[0]));
    else if constexpr (S == T::S16 || S == T::S16RA)
        return int64_t(int16_t(uint16_t(p[0] | (p[1] << 8))));
    else if constexpr (S == T::S16BE)
        return int64_t(int16_t(uint16_t((p[0] << 8) | p[1])));
    else if constexpr (S == T::S24)
        return SignExtend24(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
    else if constexpr (S == T::S24BE)
        return SignExtend24((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]));
    else if constexpr (S == T::S24U || S == T::S32)
        return int64_t(int32_t(Load32(p, false)));
    else
        return int64_t(int32_t(Load32(p, true)));
}

template <T S>
float ReadSingle(const uint8_t* p)
{
    const uint32_t bits = Load32(p, S == T::F32BE);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

template <T S>
double ReadDouble(const uint8_t* p)
{
    const uint64_t bits = Load64(p, S == T::F64BE);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// The value at full scale 1, exact in double precision.
template <T S>
double Value(const uint8_t* p)
{
    if constexpr (IsInt(S))
        return double(ReadInt<S>(p)) * Scale(S);
    else if constexpr (IsSingle(S))
        return double(ReadSingle<S>(p));
    else
        return ReadDouble<S>(p);
}

uint64_t BitsOf(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

// Round to nearest in the current mode through the 1.5 x 2^52 addition.
int64_t RoundLow32(double y) { return int64_t(int32_t(uint32_t(BitsOf(y + 6755399441055744.0)))); }
int64_t RoundLow16(double y) { return int64_t(int16_t(uint16_t(BitsOf(y + 6755399441055744.0)))); }
int64_t RoundLow8(double y) { return int64_t(int8_t(uint8_t(BitsOf(y + 6755399441055744.0)))); }

double Clip(double y, double lo, double hi)
{
    if (y < lo)
        y = lo;
    else if (y > hi)
        y = hi;
    return y;
}

int64_t Limit(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Integer destinations.
template <T D>
struct IntDest
{
    static constexpr double kFull = double(int64_t(1) << Shift(D));
    static constexpr double kLo = -kFull;
    static constexpr double kHi = kFull - 1;

    // y on the destination's scale: clip, round.
    static int64_t Quantise(double y)
    {
        y = Clip(y, kLo, kHi);
        if constexpr (Shift(D) == 7)
            return RoundLow8(y);
        else if constexpr (Shift(D) == 15)
            return RoundLow16(y);
        else if constexpr (Shift(D) == 23)
            return Limit(RoundLow32(y), -8388608, 8388607);
        else
            return RoundLow32(y);
    }
    static int64_t Load(const uint8_t* p)
    {
        if constexpr (D == T::U8)
            return int64_t(p[0]) - 128;
        else
            return ReadInt<D>(p);
    }
    static void Store(uint8_t* p, int64_t r)
    {
        const uint32_t v = uint32_t(int32_t(r));
        if constexpr (D == T::U8)
            p[0] = uint8_t(v + 128);
        else if constexpr (D == T::S8)
            p[0] = uint8_t(v);
        else if constexpr (D == T::S16 || D == T::S16RA)
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
        else if constexpr (D == T::S16BE)
            p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
        else if constexpr (D == T::S24)
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
        else if constexpr (D == T::S24BE)
            p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
        else if constexpr (D == T::S24U || D == T::S32)
            Store32(p, v, false);
        else
            Store32(p, v, true);
    }
};

// Where a destination's rules form the gain product of a single-precision
// source in single precision.
template <T D, T S, bool Mixer>
constexpr bool SingleProduct()
{
    if constexpr (!IsSingle(S))
        return false;
    else if constexpr (D == T::S16)
        return true;
    else if constexpr (D == T::S24U)
        return Mixer || S == T::F32;
    else if constexpr (D == T::S8)
        return Mixer;
    else
        return false;
}

// x x g, in the precision the pair's rules give.
template <T D, T S, bool Mixer>
double Scaled(const uint8_t* p, double g, float gf)
{
    if constexpr (SingleProduct<D, S, Mixer>()) {
        const float product = ReadSingle<S>(p) * gf;
        return double(product);
    } else {
        return Value<S>(p) * g;
    }
}

bool IsUnity(float gain) { return double(gain) == 1.0; }

// The identity copy at a gain of exactly 1: nothing when in place, else a
// copy bounded by the capacity.
void IdentityCopy(void* destination, uint64_t capacity, const void* source, int64_t count, size_t bytes)
{
    if (destination == source || count <= 0)
        return;
    const uint64_t n = uint64_t(count) < capacity ? uint64_t(count) : capacity;
    std::memmove(destination, source, size_t(n) * bytes);
}

void ReverseEach(uint8_t* destination, const uint8_t* source, int64_t count, size_t bytes)
{
    for (int64_t i = 0; i < count; ++i) {
        uint8_t tmp[8];
        std::memcpy(tmp, source + size_t(i) * bytes, bytes);
        for (size_t b = 0; b < bytes; ++b)
            destination[size_t(i) * bytes + b] = tmp[bytes - 1 - b];
    }
}

// ---------------------------------------------------------------- blocks

template <T D, T S>
void ConvertBlock(void* destination, uint64_t capacity, const void* source, int64_t count, float gain)
{
    if (count <= 0)
        return;
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    const bool unity = IsUnity(gain);
    if constexpr (D == S) {
        if (unity) {
            IdentityCopy(destination, capacity, source, count, Bytes(D));
            return;
        }
    }
    if constexpr (IsInt(D)) {
        if constexpr (D == T::S24BE && S == T::S24U) {
            if (unity) {
                // Bits 0-23 of each word as they stand.
                for (int64_t i = 0; i < count; ++i)
                    IntDest<D>::Store(out + size_t(i) * 3, int64_t(Load32(in + size_t(i) * 4, false) & 0xFFFFFF));
                return;
            }
        }
        if constexpr (D == T::S32 && S == T::S24U) {
            if (unity) {
                for (int64_t i = 0; i < count; ++i) {
                    const int64_t v = Limit(ReadInt<S>(in + size_t(i) * 4), -8388608, 8388607);
                    IntDest<D>::Store(out + size_t(i) * 4, v * 256);
                }
                return;
            }
        }
        const double g = double(gain);
        for (int64_t i = 0; i < count; ++i) {
            const double y = Scaled<D, S, false>(in + size_t(i) * Bytes(S), g, gain) * IntDest<D>::kFull;
            IntDest<D>::Store(out + size_t(i) * Bytes(D), IntDest<D>::Quantise(y));
        }
    } else if constexpr (D == T::F32 || D == T::F32BE) {
        constexpr bool bigEndian = D == T::F32BE;
        if constexpr ((D == T::F32 && S == T::F32BE) || (D == T::F32BE && S == T::F32)) {
            if (unity) {
                ReverseEach(out, in, count, 4);
                return;
            }
        }
        const double g = double(gain);
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* p = in + size_t(i) * Bytes(S);
            float v;
            if constexpr (IsInt(S)) {
                constexpr bool narrow = S == T::S32 || S == T::S24BE;
                if (narrow && !unity) {
                    const float factor = float(g * Scale(S));
                    v = float(ReadInt<S>(p)) * factor;
                } else {
                    v = float(double(ReadInt<S>(p)) * Scale(S) * (unity ? 1.0 : g));
                }
            } else {
                v = float(Value<S>(p) * (unity ? 1.0 : g));
            }
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            Store32(out + size_t(i) * 4, bits, bigEndian);
        }
    } else {
        constexpr bool bigEndian = D == T::F64BE;
        if constexpr (D == T::F64BE && S == T::F64) {
            if (unity) {
                ReverseEach(out, in, count, 8);
                return;
            }
        }
        const double g = double(gain);
        for (int64_t i = 0; i < count; ++i) {
            const double v = Value<S>(in + size_t(i) * Bytes(S)) * g;
            Store64(out + size_t(i) * 8, BitsOf(v), bigEndian);
        }
    }
}

// ---------------------------------------------------------------- mixers

template <T S>
constexpr bool OneOf(std::initializer_list<T> list)
{
    for (T t : list)
        if (t == S)
            return true;
    return false;
}

template <T D, T S>
void MixChannel(void* destination, uint32_t destinationStride, uint32_t destinationIndex, const void* source,
                uint32_t sourceStride, uint32_t sourceIndex, int64_t frameCount, float gain)
{
    if (frameCount <= 0)
        return;
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    const bool unity = IsUnity(gain);
    const double g = double(gain);
    // A channel is never mixed into itself by these members.
    constexpr bool sameAddressTest = (D == S && (D == T::U8 || D == T::S8 || D == T::S24U || D == T::F32 ||
                                                 D == T::F64)) ||
                                     (D == T::F32 && S == T::F32BE) || (D == T::F64 && S == T::F64BE);
    if constexpr (sameAddressTest) {
        if (out + size_t(destinationIndex) * Bytes(D) == in + size_t(sourceIndex) * Bytes(S))
            return;
    }
    for (int64_t k = 0; k < frameCount; ++k) {
        uint8_t* dp = out + (size_t(destinationIndex) + size_t(k) * destinationStride) * Bytes(D);
        const uint8_t* sp = in + (size_t(sourceIndex) + size_t(k) * sourceStride) * Bytes(S);
        if constexpr (D == T::S16 || D == T::S16BE) {
            const int64_t t = IntDest<D>::Quantise(Scaled<D, S, true>(sp, g, gain) * 32768.0);
            const int64_t sum = IntDest<D>::Load(dp) + t;
            bool saturate = false;
            if constexpr (D == T::S16) {
                if constexpr (OneOf<S>({T::F32BE, T::F64BE}))
                    saturate = true;
                else if constexpr (OneOf<S>({T::U8, T::S8, T::S16, T::S24, T::S24U, T::S32, T::F32, T::F64}))
                    saturate = unity;
            }
            IntDest<D>::Store(dp, saturate ? Limit(sum, -32768, 32767) : int64_t(int16_t(uint16_t(sum))));
        } else if constexpr (D == T::S24) {
            const double y = (Scaled<D, S, true>(sp, g, gain) + double(IntDest<D>::Load(dp)) * Scale(D)) * 8388608.0;
            IntDest<D>::Store(dp, IntDest<D>::Quantise(y));
        } else if constexpr (D == T::S24BE) {
            const int64_t t = IntDest<D>::Quantise(Scaled<D, S, true>(sp, g, gain) * 8388608.0);
            IntDest<D>::Store(dp, SignExtend24(uint32_t(IntDest<D>::Load(dp) + t) & 0xFFFFFF));
        } else if constexpr (D == T::S24U) {
            const int64_t t = IntDest<D>::Quantise(Scaled<D, S, true>(sp, g, gain) * 8388608.0);
            const int64_t d = IntDest<D>::Load(dp);
            if constexpr (OneOf<S>({T::S16BE, T::S16RA, T::S24BE, T::S32BE}))
                IntDest<D>::Store(dp, int64_t(int32_t(uint32_t(d + t))));
            else
                IntDest<D>::Store(dp, Limit(d + t, -8388608, 8388607));
        } else if constexpr (D == T::S32) {
            if constexpr (OneOf<S>({T::S16BE, T::S16RA, T::S24BE, T::S32BE})) {
                const int64_t t = IntDest<D>::Quantise(Scaled<D, S, true>(sp, g, gain) * 2147483648.0);
                IntDest<D>::Store(dp, int64_t(int32_t(uint32_t(IntDest<D>::Load(dp) + t))));
            } else {
                const double y =
                    (Scaled<D, S, true>(sp, g, gain) + double(IntDest<D>::Load(dp)) * Scale(D)) * 2147483648.0;
                IntDest<D>::Store(dp, IntDest<D>::Quantise(y));
            }
        } else if constexpr (D == T::S32BE) {
            const int64_t t = IntDest<D>::Quantise(Scaled<D, S, true>(sp, g, gain) * 2147483648.0);
            IntDest<D>::Store(dp, int64_t(int32_t(uint32_t(IntDest<D>::Load(dp) + t))));
        } else if constexpr (D == T::S16RA) {
            const int64_t t = IntDest<D>::Quantise(Scaled<D, S, true>(sp, g, gain) * 32768.0);
            const int64_t sum = int64_t(int16_t(uint16_t(IntDest<D>::Load(dp) + t)));
            dp[0] = uint8_t(sum), dp[1] = uint8_t(uint64_t(sum) >> 8);
        } else if constexpr (D == T::U8) {
            const double y = (Scaled<D, S, true>(sp, g, gain) + double(int64_t(dp[0]) - 128) * Scale(D)) * 128.0;
            IntDest<D>::Store(dp, IntDest<D>::Quantise(y));
        } else if constexpr (D == T::S8) {
            const int64_t s = IntDest<D>::Quantise(Scaled<D, S, true>(sp, g, gain) * 128.0);
            const int64_t sum = IntDest<D>::Load(dp) + s;
            if constexpr (OneOf<S>({T::S16BE, T::S24BE, T::S32BE, T::S16RA}))
                IntDest<D>::Store(dp, int64_t(int8_t(uint8_t(sum))));
            else
                IntDest<D>::Store(dp, Limit(sum, -128, 127));
        } else if constexpr (D == T::F32 || D == T::F32BE) {
            constexpr bool bigEndian = D == T::F32BE;
            uint32_t bits = Load32(dp, bigEndian);
            float d;
            std::memcpy(&d, &bits, 4);
            // The term, in double precision (wide) or single.
            bool single = false;
            double wide = 0;
            float narrow = 0;
            if constexpr (IsInt(S)) {
                if (S == T::S24BE && !(D == T::F32 && unity)) {
                    narrow = float(ReadInt<S>(sp)) * float(g * Scale(S));
                    single = true;
                } else {
                    wide = double(ReadInt<S>(sp)) * Scale(S) * g;
                }
            } else if constexpr (IsSingle(S)) {
                narrow = ReadSingle<S>(sp) * gain;
                single = true;
            } else if constexpr (D == T::F32) {
                narrow = float(ReadDouble<S>(sp)) * gain;
                single = true;
            } else {
                wide = ReadDouble<S>(sp) * g;
            }
            constexpr bool singleSum =
                D == T::F32 ? OneOf<S>({T::S16, T::S16BE, T::S16RA, T::S24BE, T::S32BE, T::F32, T::F32BE, T::F64,
                                        T::F64BE})
                            : S == T::S16;
            float sum;
            if (singleSum)
                sum = (single ? narrow : float(wide)) + d;
            else
                sum = float((single ? double(narrow) : wide) + double(d));
            std::memcpy(&bits, &sum, 4);
            Store32(dp, bits, bigEndian);
        } else {
            constexpr bool bigEndian = D == T::F64BE;
            const double d = ReadDouble<D>(dp);
            double result;
            if constexpr (D == T::F64) {
                double t;
                if constexpr (IsSingle(S))
                    t = double(ReadSingle<S>(sp) * gain);
                else
                    t = Value<S>(sp) * g;
                result = d + t;
            } else {
                double t;
                if constexpr (IsSingle(S))
                    t = double(ReadSingle<S>(sp) * gain);
                else if constexpr (S == T::S24BE)
                    t = double(float(Value<S>(sp) * g));
                else
                    t = Value<S>(sp) * g;
                if constexpr (S == T::S16)
                    result = double(float(t)) + d;
                else
                    result = double(float(d + t));
            }
            Store64(dp, BitsOf(result), bigEndian);
        }
    }
}

// ---------------------------------------------------------------- tables

constexpr T kOrder[kTypes] = {T::U8, T::S8, T::S16, T::S16BE, T::S24, T::S24BE, T::S32,
                               T::S32BE, T::S16RA, T::S24U, T::F32, T::F32BE, T::F64, T::F64BE};

template <size_t D, size_t S>
constexpr SampleConvertFn ConverterAt()
{
    if constexpr (kOrder[D] == T::S16RA || kOrder[S] == T::S16RA)
        return nullptr;
    else
        return &ConvertBlock<kOrder[D], kOrder[S]>;
}

template <size_t D, size_t... S>
constexpr std::array<SampleConvertFn, kTypes> ConverterRow(std::index_sequence<S...>)
{
    return {ConverterAt<D, S>()...};
}

template <size_t... D>
constexpr std::array<std::array<SampleConvertFn, kTypes>, kTypes> ConverterTable(std::index_sequence<D...>)
{
    return {ConverterRow<D>(std::make_index_sequence<kTypes>())...};
}

template <size_t D, size_t... S>
constexpr std::array<SampleMixFn, kTypes> MixerRow(std::index_sequence<S...>)
{
    return {&MixChannel<kOrder[D], kOrder[S]>...};
}

template <size_t... D>
constexpr std::array<std::array<SampleMixFn, kTypes>, kTypes> MixerTable(std::index_sequence<D...>)
{
    return {MixerRow<D>(std::make_index_sequence<kTypes>())...};
}

int IndexOf(uint32_t code)
{
    switch (code) {
    case kPcm8Unsigned: return 0;
    case kPcm8Signed: return 1;
    case kPcm16: return 2;
    case kPcm16BigEndian: return 3;
    case kPcm24: return 4;
    case kPcm24BigEndian: return 5;
    case kPcm32: return 6;
    case kPcm32BigEndian: return 7;
    case kPcm16RightAligned: return 8;
    case kPcm24Unpacked: return 9;
    case kFloat: return 10;
    case kFloatBigEndian: return 11;
    case kDouble: return 12;
    case kDoubleBigEndian: return 13;
    default: return -1;
    }
}

} // namespace

SampleConvertFn GetSampleConverter(uint32_t destinationType, uint32_t sourceType)
{
    static const auto table = ConverterTable(std::make_index_sequence<kTypes>());
    const int d = IndexOf(destinationType), s = IndexOf(sourceType);
    return d < 0 || s < 0 ? nullptr : table[size_t(d)][size_t(s)];
}

SampleMixFn GetSampleMixer(uint32_t destinationType, uint32_t sourceType)
{
    static const auto table = MixerTable(std::make_index_sequence<kTypes>());
    const int d = IndexOf(destinationType), s = IndexOf(sourceType);
    return d < 0 || s < 0 ? nullptr : table[size_t(d)][size_t(s)];
}
