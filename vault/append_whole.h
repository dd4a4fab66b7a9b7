// The platform's part of appending to the vault: all the bytes or none of them.
#pragma once

#include <filesystem>
#include <string_view>

namespace sorvane {

// Appends `bytes` to `file`, creating it (owner-only where the platform has modes) when
// missing, and flushes them to disk. On any failure the file is cut back to the length it had
// and VaultError is thrown; bytes already in the file are never touched.
void append_whole(const std::filesystem::path& file, std::string_view bytes);

}  // namespace sorvane
