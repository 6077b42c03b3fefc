// Instance UIDs of header metadata sets that depend only on the file's
// material package UMID: two generators made from the same UMID give the
// same sequence, so a file written twice carries the same UIDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "ZarkitWriter.h"

namespace util {

// Engines of one kind used in turn, each with its own state.
template <class Engine>
class rng_vector
{
public:
    using result_type = uint32_t;
    static constexpr result_type min() { return 1; }
    static constexpr result_type max() { return 2147483646; }

    result_type operator()() { return next(); }
    result_type next()
    {
        if (m_states.empty())
            throw std::out_of_range("invalid vector<T> subscript");
        const size_t at = m_index;
        m_index = (m_index + 1) % m_states.size();
        m_states[at] = uint32_t(uint64_t(m_states[at]) * Engine::multiplier % Engine::modulus);
        return m_states[at];
    }
    template <class It>
    void reseed(It first, It last)
    {
        m_states.clear();
        for (; first != last; ++first) {
            const uint32_t v = uint32_t(uint64_t(*first) % Engine::modulus);
            m_states.push_back(v == 0 ? 1 : v);
        }
        if (m_states.empty())
            m_states.push_back(1);
        m_index = 0;
    }
    std::vector<uint32_t>& states() { return m_states; }

private:
    std::vector<uint32_t> m_states{1};
    size_t m_index = 0;
};

// A value in [min, max] from the engine's bits above its lowest ones.
template <class Result>
class uniform_smallint
{
public:
    uniform_smallint(Result min, Result max) : m_min(min), m_max(max) {}
    template <class Source>
    Result operator()(Source& source) const
    {
        const uint64_t n = uint64_t(m_max) - uint64_t(m_min) + 1;
        uint64_t range = uint64_t(Source::max()) - uint64_t(Source::min()) + 1;
        range -= 1; // the engine's span
        uint64_t factor = 1;
        if (range % n == 0) {
            factor = range / n;
        } else {
            while ((range / n) / 32 >= n) {
                range /= 2;
                factor *= 2;
            }
        }
        const uint64_t x = source();
        return Result(((x - uint64_t(Source::min())) / factor) % n + uint64_t(m_min));
    }

private:
    Result m_min, m_max;
};

using minstd_rng_vector = rng_vector<std::minstd_rand0>;

} // namespace util

template <class Source>
class ZarkitRandomUIDGeneratorBase : public zarkit::MXFUIDGenerator
{
public:
    explicit ZarkitRandomUIDGeneratorBase(const zarkit::Binary16& base)
        : m_uidBase(base), m_rng(std::make_shared<Source>())
    {
        Source& rng = *m_rng;
        m_byteSource = [&rng] { return util::uniform_smallint<uint8_t>(0, 255)(rng); };
    }
    ~ZarkitRandomUIDGeneratorBase() override
    {
        m_byteSource = nullptr;
        m_rng.reset();
    }

    zarkit::Binary16 generate() override
    {
        zarkit::Binary16 uid{};
        uint8_t d = m_byteSource();
        for (size_t k = 0; k < 16; ++k) {
            uid[k] = uint8_t(m_uidBase[k] ^ d);
            d = m_byteSource();
        }
        uid[6] = uint8_t((uid[6] & 0x0F) | 0x40);
        uid[8] = uint8_t((uid[8] & 0x3F) | 0x80);
        return uid;
    }

    Source& rng() { return *m_rng; }

private:
    zarkit::Binary16 m_uidBase;
    std::shared_ptr<Source> m_rng;
    std::function<uint8_t()> m_byteSource;
};

// Bob Jenkins' lookup3 hashlittle2 over bytes: primary value into *c,
// secondary into *b (both also the initial values).
void HashLittle2(const uint8_t* key, size_t length, uint32_t* c, uint32_t* b);

std::shared_ptr<zarkit::MXFUIDGenerator> MakeRepeatableUIDGenerator(const zarkit::UMID& umid);
