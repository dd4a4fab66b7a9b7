// The published acceptance vectors of the Fernet format. The values below are copied
// unchanged from its acceptance test data, generate.json, verify.json and invalid.json at
// the format's own repository under github.com/fernet (commit
// 20dead475f53f11d20592baf29ad697163afc0cd). That repository states no licence, so they are kept
// here as test data only.
//
// They all use one raw Fernet key, not a key made from a master key, so it goes to Fernet
// directly. The vectors give times as RFC 3339 text with an offset; unix_seconds turns it
// into the clock value sealing uses.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "tests/support/opened.h"
#include "vault/sealing.h"

namespace sorvane::testing {
namespace {

constexpr std::string_view SECRET = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";

// Seconds since the Unix epoch of a time like "1985-10-26T01:20:00-07:00".
std::uint64_t unix_seconds(const std::string& rfc3339) {
    int year = 0;
    unsigned month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, offset_hours = 0, offset_minutes = 0;
    char sign = 0;
    const int fields = std::sscanf(rfc3339.c_str(), "%d-%u-%uT%d:%d:%d%c%d:%d", &year, &month, &day,
                                   &hour, &minute, &second, &sign, &offset_hours, &offset_minutes);
    EXPECT_EQ(fields, 9) << rfc3339;
    EXPECT_TRUE(sign == '+' || sign == '-') << rfc3339;
    using namespace std::chrono;
    const sys_days date{
        year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}};
    const seconds local = date.time_since_epoch() + hours{hour} + minutes{minute} + seconds{second};
    const seconds offset = hours{offset_hours} + minutes{offset_minutes};
    const seconds utc = sign == '-' ? local + offset : local - offset;
    return static_cast<std::uint64_t>(utc.count());
}

SealingSources fixed_sources(std::uint64_t now, std::array<unsigned char, 16> iv) {
    return {
        [now] { return now; },
        [iv](std::span<unsigned char> out) {
            ASSERT_EQ(out.size(), iv.size());
            std::copy(iv.begin(), iv.end(), out.begin());
        },
    };
}

// generate.json
TEST(FernetVectors, GenerateReproducesTheTokenByteForByte) {
    const std::string now = "1985-10-26T01:20:00-07:00";
    const std::array<unsigned char, 16> iv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Fernet fernet(SECRET, fixed_sources(unix_seconds(now), iv));
    EXPECT_EQ(
        fernet.encrypt("hello"),
        "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR"
        "64jVmpU4IwqDA==");
}

// verify.json (now 1985-10-26T01:20:01-07:00, ttl_sec 60: no age limit applies here)
TEST(FernetVectors, VerifyOpens) {
    const Fernet fernet(SECRET);
    EXPECT_EQ(opened(fernet,
                     "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmr"
                     "huVUPgJobwOz7JcbmrR64jVmpU4IwqDA=="),
              "hello");
}

// invalid.json. Every case there has ttl_sec 60 and, but for "expired TTL"
// (1985-10-26T01:21:31-07:00), now 1985-10-26T01:20:01-07:00. The two that fail only by
// their age have a correct HMAC and padding around an empty note; with no age limit they
// open to it.
TEST(FernetVectors, InvalidTokensFailUnlessOnlyTheirAgeIsWrong) {
    const struct {
        const char* desc;
        std::string_view token;
        bool fails_only_by_time;
    } cases[] = {
        {"incorrect mac",
         "gAAAAAAdwJ6xAAECAwQFBgcICQoLDA0OD3HkMATM5lFqGaerZ-fWPAl1-szkFVzXTuGb4hR8AKtwcaX1YdykQU"
         "FBQUFBQUFBQQ==",
         false},
        {"too short", "gAAAAAAdwJ6xAAECAwQFBgcICQoLDA0OD3HkMATM5lFqGaerZ-fWPA==", false},
        {"invalid base64",
         "%%%%%%%%%%%%%AECAwQFBgcICQoLDA0OD3HkMATM5lFqGaerZ-fWPAl1-szkFVzXTuGb4hR8AKtwcaX1YdykRt"
         "fsH-p1YsUD2Q==",
         false},
        {"payload size not multiple of block size",
         "gAAAAAAdwJ6xAAECAwQFBgcICQoLDA0OD3HkMATM5lFqGaerZ-fWPOm73QeoCk9uGib28Xe5vz6oxq5nmxbx_v"
         "7mrfyudzUm",
         false},
        {"payload padding error",
         "gAAAAAAdwJ6xAAECAwQFBgcICQoLDA0ODz4LEpdELGQAad7aNEHbf-JkLPIpuiYRLQ3RtXatOYREu2FWke6CnJ"
         "NYIbkuKNqOhw==",
         false},
        {"far-future TS (unacceptable clock skew)",
         "gAAAAAAdwStRAAECAwQFBgcICQoLDA0OD3HkMATM5lFqGaerZ-fWPAnja1xKYyhd-Y6mSkTOyTGJmw2Xc2a6kB"
         "d-iX9b_qXQcw==",
         true},
        {"expired TTL",
         "gAAAAAAdwJ6xAAECAwQFBgcICQoLDA0OD3HkMATM5lFqGaerZ-fWPAl1-szkFVzXTuGb4hR8AKtwcaX1YdykRt"
         "fsH-p1YsUD2Q==",
         true},
        {"incorrect IV (causes padding error)",
         "gAAAAAAdwJ6xBQECAwQFBgcICQoLDA0OD3HkMATM5lFqGaerZ-fWPAkLhFLHpGtDBRLRTZeUfWgHSv49TF2AUE"
         "Z1TIvcZjK1zQ==",
         false},
    };
    const Fernet fernet(SECRET);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        if (c.fails_only_by_time) {
            EXPECT_EQ(opened(fernet, c.token), "");
        } else {
            EXPECT_EQ(opened(fernet, c.token), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace sorvane::testing
