#include "app/fault_report.h"

#include <QDateTime>
#include <QString>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

#include "app/error_cue.h"
#include "app/log_file.h"
#include "vault/platform_file.h"
#include "vault/text_rules.h"

namespace sorvane {
namespace fs = std::filesystem;

namespace {

// The local time with its offset from UTC, to the second: 2026-12-21T09:41:07+01:00.
std::string now_text() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// Whether the code point `code` would move the cursor, ring, or start a line, rather than
// show: every C0 and C1 control, DEL, and the two separators.
bool is_control(char32_t code) {
    return code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x2028 || code == 0x2029;
}

// The length of the UTF-8 sequence at the start of `text` and its code point, or 0 when it is
// not a well-formed one.
std::size_t utf8_sequence(std::string_view text, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (length > text.size() || !is_valid_utf8(text.substr(0, length))) {
        return 0;
    }
    code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
    }
    return length;
}

// `text` as one line that a terminal shows as it is: a path or a reason may hold line breaks
// (POSIX names can), escape sequences or bytes that are not UTF-8, and none of them may start
// a line of its own, move the cursor or change a terminal's state. Each is written as an
// escape: \n, \r, \t, \xHH for the other bytes below 0x80 and the bytes that are not UTF-8,
// \uHHHH for the C1 controls and the separators.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escape[16];
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_sequence(text.substr(i), code);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escape;
            ++i;
            continue;
        }
        if (!is_control(code)) {
            out.append(text.substr(i, length));
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0x80) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
            out += escape;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
            out += escape;
        }
        i += length;
    }
    return out;
}

}  // namespace

FaultReport::FaultReport(fs::path log_file, ErrorCue& cue)
    : log_file_(std::move(log_file)), cue_(cue) {}

fs::path FaultReport::old_log_file() const {
    fs::path old = log_file_;
    old.replace_extension(".old" + log_file_.extension().string());
    return old;
}

void FaultReport::report(std::string_view what, std::string_view reason) noexcept {
    note(what, reason);
    cue_.sound();
}

void FaultReport::note(std::string_view what, std::string_view reason) noexcept {
    try {
        const std::string line = escaped(std::string(what) + ": " + std::string(reason));
        std::cerr << line << std::endl;
        record(line);
    } catch (const std::exception&) {
        // Out of memory while reporting: a report's sound still tells the user.
    }
}

void FaultReport::record(std::string_view line) noexcept {
    if (log_file_.empty()) {
        return;
    }
    // Written byte for byte, so that the size it is kept to is its size on disk; its lines
    // end as the platform's text files do.
    try {
        std::string text = now_text() + " " + std::string(line);
        // A line longer than the whole log (a reason of a quarter MiB) is cut at a character.
        const std::size_t longest = FAULT_LOG_LIMIT - TEXT_LINE_END.size();
        if (text.size() > longest) {
            text.resize(longest - torn_utf8_tail(std::string_view(text).substr(0, longest)));
        }
        text += TEXT_LINE_END;
        if (!make_private_folder(log_file_.parent_path())) {
            return;
        }
        LogFile log;
        if (!log.open(log_file_)) {
            return;
        }
        if (log.size() + text.size() > FAULT_LOG_LIMIT) {
            // Full: it becomes the old log, replacing the one before, and a new one begins.
            // Where it cannot (a folder at the old log's place) it starts anew all the same:
            // the log never grows past its bound.
            log.close();
            std::error_code error;
            fs::rename(log_file_, old_log_file(), error);
            if (!log.open(log_file_) ||
                (log.size() + text.size() > FAULT_LOG_LIMIT && !log.empty_out())) {
                return;
            }
        }
        log.append(text);
    } catch (const std::exception&) {
        // A log that cannot be written loses this line; standard error and the sound have it.
    }
}

}  // namespace sorvane
