// The entry-marker count of the floors (plain_pass.cpp, plain_pass_windows.cpp). A floor is
// only a fair limit when it is as fast as it can be, so it counts the way the reader's own
// sweep finds markers (vault/marker_sweep.cpp): 64 offsets a step where the processor has
// AVX2, an offset passing when the marker's first and fourth bytes ("-", "E") are in their
// places, then the whole marker compared; the floor does nothing else, where the reader also
// checks every byte as UTF-8 and reads the entries. Without AVX2, and as the softer limit the
// window rows give beside it, sixteen offsets a step with three bytes tested, the count the
// floors used before. Markers are counted as a memmem loop finds them: the search goes on after
// each one found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vault/cpu_features.h"
#include "vault/vault_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(SORVANE_CAN_ASK_FOR_AVX2)
#define SORVANE_FLOOR_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace sorvane::bench {

// Counts the markers in [at, end) sixteen offsets a step and moves `at` past the last one.
inline std::size_t count_markers_sixteen_a_step(const char*& at, const char* end) {
    constexpr std::size_t size = ENTRY_MARKER.size();
    constexpr std::size_t middle = ENTRY_MARKER.find('E');
    constexpr std::size_t last = size - 1;
    static_assert(middle != 0 && middle < last);
    const auto is_marker = [](const char* from) {
        return std::memcmp(from, ENTRY_MARKER.data(), size) == 0;
    };
    std::size_t markers = 0;
    const char* from = at;
#if defined(__SSE2__)
    const __m128i first_byte = _mm_set1_epi8(ENTRY_MARKER[0]);
    const __m128i middle_byte = _mm_set1_epi8(ENTRY_MARKER[middle]);
    const __m128i last_byte = _mm_set1_epi8(ENTRY_MARKER[last]);
    const auto load = [](const char* bytes) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    };
    // Sixteen offsets at a time while each has a whole marker's room before `end`.
    while (end - from >= static_cast<std::ptrdiff_t>(last + 16)) {
        const __m128i passes =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(from), first_byte),
                                        _mm_cmpeq_epi8(load(from + middle), middle_byte)),
                          _mm_cmpeq_epi8(load(from + last), last_byte));
        auto candidates = static_cast<unsigned>(_mm_movemask_epi8(passes));
        const char* next = from + 16;
        while (candidates != 0) {
            const char* candidate = from + __builtin_ctz(candidates);
            if (is_marker(candidate)) {
                ++markers;
                at = candidate + size;
                // The search goes on after the marker, as a memmem loop's does.
                next = at;
                break;
            }
            candidates &= candidates - 1;
        }
        from = next;
    }
#endif
    // The last offsets (all of them without SSE2): each first byte found, then compared.
    while (end - from >= static_cast<std::ptrdiff_t>(size)) {
        const auto* hit = static_cast<const char*>(
            std::memchr(from, ENTRY_MARKER[0], static_cast<std::size_t>(end - from) - last));
        if (hit == nullptr) {
            break;
        }
        if (is_marker(hit)) {
            ++markers;
            at = hit + size;
            from = at;
        } else {
            from = hit + 1;
        }
    }
    return markers;
}

#ifdef SORVANE_FLOOR_AVX2
// The same count 64 offsets a step, as the reader's sweep finds markers.
__attribute__((target("avx2"))) inline std::size_t count_markers_avx2(const char*& at,
                                                                      const char* end) {
    constexpr std::size_t size = ENTRY_MARKER.size();
    constexpr std::size_t middle = ENTRY_MARKER.find('E');
    const __m256i first_byte = _mm256_set1_epi8(ENTRY_MARKER[0]);
    const __m256i middle_byte = _mm256_set1_epi8(ENTRY_MARKER[middle]);
    std::size_t markers = 0;
    const char* from = at;
    const char* counted_to = at;  // a marker that starts before this overlaps one counted
    while (end - from >= static_cast<std::ptrdiff_t>(64 + size - 1)) {
        std::uint64_t candidates = 0;
        for (int half = 0; half < 2; ++half) {
            const char* bytes = from + 32 * half;
            const __m256i passes = _mm256_and_si256(
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
                                  first_byte),
                _mm256_cmpeq_epi8(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + middle)),
                    middle_byte));
            candidates |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(passes))}
                          << (32 * half);
        }
        for (; candidates != 0; candidates &= candidates - 1) {
            const char* candidate = from + __builtin_ctzll(candidates);
            if (candidate >= counted_to && std::memcmp(candidate, ENTRY_MARKER.data(), size) == 0) {
                ++markers;
                counted_to = candidate + size;
            }
        }
        from += 64;
    }
    at = counted_to > from ? counted_to : from;
    // `at` may stand just past a marker counted: the last offsets go on from there.
    return markers + count_markers_sixteen_a_step(at, end);
}
#endif

// Counts the markers in [at, end) and moves `at` past the last one.
inline std::size_t count_markers(const char*& at, const char* end) {
#ifdef SORVANE_FLOOR_AVX2
    if (cpu_has_avx2()) {
        return count_markers_avx2(at, end);
    }
#endif
    return count_markers_sixteen_a_step(at, end);
}

}  // namespace sorvane::bench
