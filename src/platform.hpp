#pragma once
// The few things that differ between the platforms the program is built for.

#include <cstdint>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lexidump {

// Positions f at an absolute byte offset, which may lie beyond 2 GiB even
// where long is 32 bits; false if it cannot.
bool seek_to(std::FILE* f, std::uint64_t at);

// The length of the file f reads, or UINT64_MAX where it has none (a pipe).
std::uint64_t file_size(std::FILE* f);

// Whether standard output is a terminal, which must not be sent the control
// bytes a story file may hold.
bool stdout_is_terminal();

// Which of the sixteen bytes at p equal v, or are at most v, or equal the
// sixteen at q, or are at most those: bit i for byte i.  The Glulx scan
// asks this of nearly every byte of a story, so it uses the processor's
// vector compare where it has one.
#if defined(__SSE2__)
inline __m128i load_lanes(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline std::uint32_t lanes_equal(const std::uint8_t* p, std::uint8_t v)
{
    __m128i all = _mm_set1_epi8(static_cast<char>(v));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_lanes(p), all)));
}

inline std::uint32_t lanes_at_most(const std::uint8_t* p, std::uint8_t v)
{
    __m128i all = _mm_set1_epi8(static_cast<char>(v));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(load_lanes(p), all), all)));
}

inline std::uint32_t lanes_same(const std::uint8_t* p, const std::uint8_t* q)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_lanes(p), load_lanes(q))));
}

inline std::uint32_t lanes_not_above(const std::uint8_t* p, const std::uint8_t* q)
{
    __m128i a = load_lanes(p);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, load_lanes(q)), a)));
}
#else
inline std::uint32_t lanes_equal(const std::uint8_t* p, std::uint8_t v)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= std::uint32_t{p[i] == v} << i;
    return bits;
}

inline std::uint32_t lanes_at_most(const std::uint8_t* p, std::uint8_t v)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= std::uint32_t{p[i] <= v} << i;
    return bits;
}

inline std::uint32_t lanes_same(const std::uint8_t* p, const std::uint8_t* q)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= std::uint32_t{p[i] == q[i]} << i;
    return bits;
}

inline std::uint32_t lanes_not_above(const std::uint8_t* p, const std::uint8_t* q)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= std::uint32_t{p[i] <= q[i]} << i;
    return bits;
}
#endif

}  // namespace lexidump
