// The text primitives. Arguments are checked first (a negative count, then a column below 1:
// error 5); at the other end they clip and never fail. A result longer than the text store
// allows is error 15.
#include "runtime/text.hpp"

namespace ondrel::runtime {

namespace {

std::size_t count_of(int value) {
    return static_cast<std::size_t>(value);
}

}  // namespace

Text left_part(const Text& text, int count, const CallSite& where) {
    if (count < 0) {
        raise_error(RuntimeError::illegal_function_call, where);
    }
    return text.substr(0, count_of(count));
}

Text substring_from(const Text& text, int column, const CallSite& where) {
    if (column < 1) {
        raise_error(RuntimeError::illegal_function_call, where);
    }
    if (count_of(column) > text.size()) {
        return Text();
    }
    return text.substr(count_of(column - 1));
}

Text substring(const Text& text, int column, int count, const CallSite& where) {
    if (count < 0 || column < 1) {
        raise_error(RuntimeError::illegal_function_call, where);
    }
    if (count_of(column) > text.size()) {
        return Text();
    }
    return text.substr(count_of(column - 1), count_of(count));
}

Text right_part(const Text& text, int count, const CallSite& where) {
    if (count < 0) {
        raise_error(RuntimeError::illegal_function_call, where);
    }
    const std::size_t taken = count_of(count) < text.size() ? count_of(count) : text.size();
    return text.substr(text.size() - taken);
}

Text blank_text(int count, const CallSite& where) {
    // A negative count is taken as a huge unsigned one, as the run-time library does.
    if (count < 0 || count_of(count) > max_text_length) {
        raise_error(RuntimeError::string_too_long, where);
    }
    return Text(count_of(count), ' ');
}

int text_length(const Text& text) {
    return static_cast<int>(text.size());
}

bool texts_equal(const Text& a, const Text& b) {
    return a == b;
}

Text concatenate(const Text& a, const Text& b, const CallSite& where) {
    if (a.size() + b.size() > max_text_length) {
        raise_error(RuntimeError::string_too_long, where);
    }
    Text joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return joined;
}

Text upper_case_ascii(Text text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace ondrel::runtime
