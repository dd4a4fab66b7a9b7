// Notes that hold what a text area is most tempted to change: every line-end form, the
// characters Qt's plain-text conversion rewrites, and every Unicode scalar value.
#pragma once

#include <QString>
#include <vector>

namespace sorvane::testing {

struct NoteSample {
    const char* name;
    QString note;
};

// U+0000 to U+10FFFF without the surrogates, in order: 1,112,064 code points in one note.
inline QString every_scalar_value() {
    QString text;
    text.reserve(0x110000 + 0x100000);
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code < 0xD800 || code > 0xDFFF) {
            text.append(QString::fromUcs4(&code, 1));
        }
    }
    return text;
}

inline std::vector<NoteSample> note_samples() {
    const auto text = [](const char16_t* utf16) { return QString::fromUtf16(utf16); };
    return {
        {"lf", text(u"one\ntwo\n\nthree\n")},
        {"cr", text(u"one\rtwo\r\rthree\r")},
        {"cr_lf", text(u"one\r\ntwo\r\n\r\nthree\r\n")},
        {"paragraph_separator", text(u"one\u2029two\u2029\u2029three\u2029")},
        {"fdd0_fdd1", text(u"one\uFDD0two\uFDD1\uFDD0\uFDD1three\uFDD1")},
        {"line_separator_and_no_break_space", text(u"one\u2028two\u00A0three\u2028\u00A0")},
        {"mixed", text(u"\r\n\n\r\r\n\u2029\r\u2028a\n\r\n\uFDD1\r")},
        {"lf_then_cr", text(u"a\n\rb\n\r")},
        {"every_scalar_value", every_scalar_value()},
    };
}

}  // namespace sorvane::testing
