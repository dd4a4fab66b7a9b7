// What the vault_appender processes write, so that a test can check every byte of it.
#pragma once

#include <string>

namespace sorvane::testing {

// A token line as long as a short note's, made from the title: any two entries that wrote
// over each other show up as a token that is not its title's.
inline std::string token_for(const std::string& title) {
    std::string token = "gAAAAA" + title + "_";
    while (token.size() < 140) {
        token += static_cast<char>('A' + token.size() % 26);
    }
    return token;
}

}  // namespace sorvane::testing
