// Where a failed action leaves its trace, since it shows no message box: one line on standard
// error, the same line with the time in a small fault log the user can be pointed to, and the
// platform's error sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace sorvane {

class ErrorCue;

// The fault log grows to at most this many bytes; then it becomes the one old log kept.
inline constexpr std::uintmax_t FAULT_LOG_LIMIT = 256 * 1024;

class FaultReport {
  public:
    // Records into `log_file` (nowhere when it is empty) and sounds `cue`.
    FaultReport(std::filesystem::path log_file, ErrorCue& cue);

    // Reports one failed action, once: `what` names it ("Save & Encrypt failed"), `reason` says
    // why. Neither may hold a title, a note, a key or a token. Never throws: it runs where an
    // exception has just been caught, inside a Qt event handler.
    void report(std::string_view what, std::string_view reason) noexcept;

    // The same line on standard error and in the log, without the sound: for what the user
    // should be able to look up but is no failure, as a save that was given up on at its
    // bound and then ended after all.
    void note(std::string_view what, std::string_view reason) noexcept;

    const std::filesystem::path& log_file() const { return log_file_; }
    // Where the log goes once it is full: "sorvane.old.log" beside "sorvane.log".
    std::filesystem::path old_log_file() const;

  private:
    void record(std::string_view line) noexcept;

    std::filesystem::path log_file_;
    ErrorCue& cue_;
};

}  // namespace sorvane
