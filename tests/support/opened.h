// What a token opens to, as a plain string that tests can compare and print; nullopt when it
// does not open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vault/sealing.h"

namespace sorvane::testing {

inline std::optional<std::string> opened(const Fernet& fernet, std::string_view token) {
    const auto note = fernet.decrypt(token);
    if (!note) {
        return std::nullopt;
    }
    return std::string(note->view());
}

}  // namespace sorvane::testing
