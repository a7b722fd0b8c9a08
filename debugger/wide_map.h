#pragma once
// The words of the debugger's wide runs (core/run_loop.h, kWide): memory,
// marks and watch bits in one 65,537-word array, made when a run starts and
// taken apart when it ends or a hook needs the machine.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/run_loop.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvar::wide {

// Sixteen bytes at a time where the host has SSE2 (every x86-64): a
// byte at a time, these two cost about a million host instructions.
inline void FillWide(std::uint16_t* wide, const std::uint8_t* mem, const std::uint8_t* marks,
                     const std::uint8_t* watch) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (run::kWideLow == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i markBit = _mm_set1_epi8(static_cast<char>(run::kWideMarkBit));
        const __m128i watchBits = _mm_set1_epi8(static_cast<char>(run::kWatchReadBit | run::kWatchWriteBit));
        for (; i < 0x10000; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + i));
            const __m128i marked = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + i)), zero);
            __m128i high = _mm_andnot_si128(marked, markBit);
            if (watch != nullptr)
                high = _mm_or_si128(high, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(watch + i)),
                                                        watchBits));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + i), _mm_unpacklo_epi8(bytes, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + i + 8), _mm_unpackhi_epi8(bytes, high));
        }
    }
#endif
    for (; i < 0x10000; ++i) {
        const unsigned high = (watch != nullptr ? watch[i] & (run::kWatchReadBit | run::kWatchWriteBit) : 0u) |
                              (marks[i] != 0 ? run::kWideMarkBit : 0u);
        wide[i] = static_cast<std::uint16_t>(mem[i] | high << 8);
    }
    wide[0x10000] = static_cast<std::uint16_t>(wide[0] & 0xFF00);  // the watch bits of 0000 again, for pairs at FFFF
}
inline void WideToMemory(std::uint8_t* mem, const std::uint16_t* wide) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; i < 0x10000; i += 16) {
        const __m128i first = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i)), low);
        const __m128i second = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i + 8)), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mem + i), _mm_packus_epi16(first, second));
    }
#endif
    for (; i < 0x10000; ++i) mem[i] = static_cast<std::uint8_t>(wide[i]);
}

// The watch bits of the words at `at` and at + 1, as one 32-bit load
// (word 65536 repeats word 0's bits), and the mask of `bit` in both.
inline std::uint32_t LoadPairBits(const std::uint8_t* wideBytes, unsigned at) {
    std::uint32_t v;
    std::memcpy(&v, wideBytes + 2 * static_cast<std::size_t>(at), sizeof v);
    return v;
}
constexpr std::uint32_t PairBits(std::uint8_t bit) {
    // Byte k of the four lies at this shift of the loaded value.
    const auto shift = [](std::size_t k) { return std::endian::native == std::endian::little ? 8 * k : 8 * (3 - k); };
    return static_cast<std::uint32_t>(bit) << shift(run::kWideHigh) | static_cast<std::uint32_t>(bit) << shift(2 + run::kWideHigh);
}

// True when neither the word at `at` nor the one after it has watch bit `bit`.
[[gnu::always_inline]] inline bool PairClear(const std::uint8_t* wideBytes, unsigned at, std::uint8_t bit) {
    return (LoadPairBits(wideBytes, at) & PairBits(bit)) == 0;
}

}  // namespace tolvar::wide
