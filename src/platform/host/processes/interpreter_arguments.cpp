// DOS command tails as POSIX interpreter arguments. See interpreter_arguments.hpp.
#include "platform/host/processes/interpreter_arguments.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/code_page_437.hpp"

namespace ondrel::platform {

namespace {

// A DOS text as host text: ASCII as it is, the upper half of the code page as UTF-8.
std::string host_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto code = static_cast<std::uint8_t>(c);
        if (code < 0x80) {
            out.push_back(c);
        } else {
            append_utf8(out, cp437_to_unicode(code));
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> interpreter_arguments(const CommandTail& tail) {
    std::string_view text = tail.text();
    if (text.empty()) {
        return {};
    }
    if (text.size() >= 2 && text[0] == '/' && (text[1] == 'C' || text[1] == 'c') &&
        (text.size() == 2 || text[2] == ' ')) {
        return {"-c", host_text(text.substr(std::min<std::size_t>(3, text.size())))};
    }
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            words.push_back(host_text(text.substr(start, end - start)));
        }
        start = end + 1;
    }
    return words;
}

}  // namespace ondrel::platform
