#pragma once

#include <span>
#include <string>

namespace sorvane {

// Overwrites secret bytes in a way the compiler may not drop.
void secure_wipe(std::span<unsigned char> bytes);
void secure_wipe(std::string& text);

}  // namespace sorvane
