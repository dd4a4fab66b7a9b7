#include "app/fault_report.h"

#include <QDateTime>
#include <QString>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

#include "app/error_cue.h"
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

// A path may hold a line break; the log keeps one line per fault all the same.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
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
    try {
        const std::string line = std::string(what) + ": " + std::string(reason);
        std::cerr << line << std::endl;
        record(line);
    } catch (const std::exception&) {
        // Out of memory while reporting: the sound still tells the user.
    }
    cue_.sound();
}

void FaultReport::record(std::string_view line) noexcept {
    if (log_file_.empty()) {
        return;
    }
    // The file is written in binary, so that the size it is kept to is its size on disk; its
    // lines end as the platform's text files do.
    try {
        const std::string text =
            now_text() + " " + one_line(std::string(line)) + std::string(TEXT_LINE_END);
        std::error_code error;
        fs::create_directories(log_file_.parent_path(), error);
        const std::uintmax_t size = fs::file_size(log_file_, error);
        if (!error && size + text.size() > FAULT_LOG_LIMIT) {
            fs::rename(log_file_, old_log_file(), error);
        }
        std::ofstream log(log_file_, std::ios::binary | std::ios::app);
        log.write(text.data(), static_cast<std::streamsize>(text.size()));
    } catch (const std::exception&) {
        // A log that cannot be written loses this line; standard error and the sound have it.
    }
}

}  // namespace sorvane
