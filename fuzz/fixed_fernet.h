// One cipher for the fuzz targets, with a fixed time and IV, so that every run of an input
// seals the same token.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "vault/sealing.h"

namespace sorvane::fuzz {

inline const Fernet& fixed_fernet() {
    static const Fernet instance(
        generate_key("fuzzing master key").view(),
        SealingSources{
            [] { return std::uint64_t{1700000000}; },
            [](std::span<unsigned char> out) { std::fill(out.begin(), out.end(), 0x5A); },
        });
    return instance;
}

}  // namespace sorvane::fuzz
