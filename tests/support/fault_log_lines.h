// What a failed action left behind, for the tests of faults: the lines of the fault log, each
// a time and a text, and the forms a secret could leak in, to look for in them.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/base64url.h"
#include "vault/sealing.h"

namespace sorvane::testing {

struct FaultLogLine {
    std::string time;
    std::string text;
};

// The log's lines, each ending in the platform's line end; a test fails on a line that does not,
// or does not begin with the local time and its offset (2026-12-21T09:41:07+01:00).
inline std::vector<FaultLogLine> fault_log_lines(std::string_view log) {
#ifdef _WIN32
    constexpr std::string_view line_end = "\r\n";
#else
    constexpr std::string_view line_end = "\n";
#endif
    static const std::regex time(
        "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
        "(Z|[-+][0-9]{2}:[0-9]{2})");
    std::vector<FaultLogLine> lines;
    while (!log.empty()) {
        const std::size_t end = log.find(line_end);
        if (end == std::string_view::npos) {
            ADD_FAILURE() << "the log's last line has no line end: " << log;
            break;
        }
        const std::string_view line = log.substr(0, end);
        log.remove_prefix(end + line_end.size());
        const std::size_t space = line.find(' ');
        FaultLogLine split{
            std::string(line.substr(0, space)),
            space == std::string_view::npos ? "" : std::string(line.substr(space + 1))};
        EXPECT_TRUE(std::regex_match(split.time, time)) << "no time at the start of: " << line;
        EXPECT_EQ(split.text.find('\r'), std::string::npos) << line;
        lines.push_back(std::move(split));
    }
    return lines;
}

// A failed action's trace: the error sound once, and one log line whose text is exactly the
// line it printed on standard error.
inline void expect_one_fault_recorded(int sounded, std::string_view log, std::string printed) {
    EXPECT_EQ(sounded, 1) << "the error sound, once";
    while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) {
        printed.pop_back();
    }
    const std::vector<FaultLogLine> lines = fault_log_lines(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines.front().text, printed);
}

// The note, the master key and what is made from it, as the end-to-end secret checks look for
// them: as UTF-8 and UTF-16 text, the cipher key text, and its bytes whole and in halves.
inline std::vector<std::pair<std::string, std::string>> secret_forms(std::string_view note,
                                                                     std::string_view master_key) {
    // The tests' secrets are ASCII.
    const auto utf16 = [](std::string_view ascii) {
        std::string wide;
        for (const char c : ascii) {
            wide += c;
            wide += '\0';
        }
        return wide;
    };
    const std::string key_text(generate_key(master_key).view());
    const auto key_bytes = base64url_decode(key_text).value_or(std::vector<unsigned char>{});
    const std::string key(key_bytes.begin(), key_bytes.end());
    EXPECT_EQ(key.size(), 32u) << "the cipher key text did not decode";
    return {{"note", std::string(note)},
            {"note (UTF-16)", utf16(note)},
            {"master key", std::string(master_key)},
            {"master key (UTF-16)", utf16(master_key)},
            {"cipher key text", key_text},
            {"cipher key bytes", key},
            {"signing key bytes", key.substr(0, 16)},
            {"encryption key bytes", key.substr(16)}};
}

inline void expect_no_secret_in(std::string_view text,
                                const std::vector<std::pair<std::string, std::string>>& secrets) {
    for (const auto& [what, secret] : secrets) {
        // An empty field holds nothing that could leak.
        if (secret.empty()) {
            continue;
        }
        EXPECT_EQ(text.find(secret), std::string_view::npos) << "the " << what << " in: " << text;
    }
}

}  // namespace sorvane::testing
