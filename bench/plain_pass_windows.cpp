// The floors of plain_pass.h on Windows: the same passes as on Linux (plain_pass.cpp), through
// CreateFileW and ReadFile, the markers counted by marker_count.h as there.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/marker_count.h"
#include "bench/plain_pass.h"
#include "bench/streamed_count.h"
#include "vault/vault_file.h"

namespace sorvane::bench {
namespace {

// A handle that closes itself.
struct File {
    explicit File(const std::filesystem::path& path, DWORD access, DWORD creation)
        : handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             creation, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null. Throwing here means the
        // destructor never runs, so CloseHandle is not given that value.
        if (handle == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open " + path.string());
        }
    }
    ~File() { CloseHandle(handle); }
    // A copy would close the same handle a second time.
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Up to `size` bytes into `buffer`; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size) const {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so one call asks for 1 GiB at most and the caller has to
        // loop: a 2.5 GiB file needs at least three reads.
        const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
        if (ReadFile(handle, buffer, asked, &got, nullptr) == 0) {
            return 0;
        }
        return got;
    }

    HANDLE handle;
};

}  // namespace

std::size_t plain_pass(const std::filesystem::path& file) {
    const File in(file, GENERIC_READ, OPEN_EXISTING);
    LARGE_INTEGER info{};
    GetFileSizeEx(in.handle, &info);
    const auto size = static_cast<std::size_t>(info.QuadPart);
    // Plain new[] leaves the chars uninitialised, where make_unique would zero them and add a
    // write over the whole buffer to the measured pass.
    const std::unique_ptr<char[]> buffer(new char[size]);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = in.read(buffer.get() + done, size - done);
        if (got == 0) {
            break;
        }
        done += got;
    }
    // A named pointer, because the counter moves it past the last marker it finds.
    const char* at = buffer.get();
    // The range ends at `done`, not `size`, so bytes that no read filled are never searched.
    return count_markers(at, buffer.get() + done);
}

namespace {

// The streamed pass, counting the markers of each read with `count`.
template <typename Count>
std::size_t stream_counting(const std::filesystem::path& file, Count count) {
    const File in(file, GENERIC_READ, OPEN_EXISTING);
    // The lambda borrows `in`, which stays open until count_streamed has returned.
    return count_streamed([&in](char* into, std::size_t size) { return in.read(into, size); },
                          count);
}

}  // namespace

std::size_t streamed_pass(const std::filesystem::path& file) {
    return stream_counting(file, count_markers);
}

std::size_t streamed_pass_sixteen_a_step(const std::filesystem::path& file) {
    return stream_counting(file, count_markers_sixteen_a_step);
}

void append_and_flush(const std::filesystem::path& file, std::size_t bytes) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA puts each write at the end of the file, and
    // OPEN_ALWAYS creates the file on first use.
    const File out(file, FILE_APPEND_DATA, OPEN_ALWAYS);
    const std::string entry(bytes, 'x');
    DWORD written = 0;
    const bool wrote = WriteFile(out.handle, entry.data(), static_cast<DWORD>(entry.size()),
                                 &written, nullptr) != 0 &&
                       written == bytes;
    // A short write counts as a failure too, and the flush is tried only after a complete write.
    if (!wrote || FlushFileBuffers(out.handle) == 0) {
        throw std::runtime_error("cannot append to " + file.string());
    }
}

}  // namespace sorvane::bench
