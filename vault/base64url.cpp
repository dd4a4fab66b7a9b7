// The public coder: the vector coders where the processor has them, then the scalar coder
// for what is left, chosen in one place.
#include "vault/base64url.h"

#include "vault/base64url_blocks.h"

namespace sorvane {
namespace {

using namespace base64url_detail;

const BlockCoders& block_coders() {
#ifdef SORVANE_BASE64_X86
    static const BlockCoders coders = x86_block_coders();
#else
    static const BlockCoders coders;
#endif
    return coders;
}

}  // namespace

std::string base64url_encode(std::span<const unsigned char> bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    std::size_t done = 0;
    if (const auto encode = block_coders().encode) {
        done = encode(bytes.data(), bytes.size(), text.data());
    }
    encode_scalar(bytes.data() + done, bytes.size() - done, text.data() + done / 3 * 4);
    return text;
}

std::optional<std::size_t> base64url_decoded_size(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    return text.size() / 4 * 3 - padding;
}

bool base64url_decode_into(std::string_view text, unsigned char* out) {
    const auto size = base64url_decoded_size(text);
    if (!size) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    const std::size_t padding = text.size() / 4 * 3 - *size;
    // Every group but the last holds four characters of the alphabet and no padding.
    const std::size_t whole_groups_end = text.size() - 4;
    std::uint32_t bad = 0;
    std::size_t done = 0;
    if (const auto decode = block_coders().decode) {
        done = decode(text.data(), whole_groups_end, out, *size, bad);
    }
    decode_whole_groups(text.data() + done, whole_groups_end - done, out + done / 4 * 3, bad);
    return (bad & BAD_GROUP) == 0 && decode_last_group(text.data() + whole_groups_end, padding,
                                                       out + whole_groups_end / 4 * 3);
}

std::optional<std::vector<unsigned char>> base64url_decode(std::string_view text) {
    const auto size = base64url_decoded_size(text);
    if (!size) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(*size);
    if (!base64url_decode_into(text, bytes.data())) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace sorvane
