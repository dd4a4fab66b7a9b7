// The entry-marker count of the floors (plain_pass.cpp, plain_pass_windows.cpp). A floor is
// only a fair limit when it is as fast as it can be: sixteen offsets at a time, an offset
// passing only when three of the marker's bytes are in their places (its first, its last and
// the E between, so that the dashes of the tokens' base64url seldom pass), then the whole
// marker compared; the reader's own marker search is of the same kind. Over the 1M vault this
// counts 2.4 times as fast as glibc's memmem, which the Linux floors used before (and which
// the window rows still give beside the limit). Markers are counted as a memmem loop finds
// them: the search goes on after each one found.
#pragma once

#include <cstddef>
#include <cstring>

#include "vault/vault_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorvane::bench {

// Counts the markers in [at, end) and moves `at` past the last one.
inline std::size_t count_markers(const char*& at, const char* end) {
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

}  // namespace sorvane::bench
