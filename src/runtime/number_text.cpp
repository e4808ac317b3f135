// Number text: the printed form of a real number with D significant digits (7 or 15), as the
// shell's run-time library prints it. The value is rounded half away from zero on the first
// dropped decimal digit of its exact value, trailing zeros go, and the digits are laid out as a
// whole number, a fraction with a point (no "0" before a leading point) or an exponent form;
// a sign position comes first and one blank last.
#include "runtime/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace ondrel::runtime {

namespace {

// A double's exact decimal expansion has at most 767 significant digits, so asking for this
// many after the point gives the digits themselves, with nothing rounded away.
constexpr int exact_fraction_digits = 770;

struct DecimalDigits {
    std::string digits;  // d1 d2 ... dN, no trailing zeros, d1 not 0
    int exponent = 0;    // E: the value is 0.d1d2...dN x 10^E
};

// The positive, finite, non-zero magnitude rounded to `significant` digits.
DecimalDigits round_to_digits(double magnitude, int significant) {
    std::array<char, exact_fraction_digits + 32> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                std::chars_format::scientific, exact_fraction_digits);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    std::size_t e_at = text.find('e');
    int scientific_exponent = 0;
    std::string_view exponent_text = text.substr(e_at + 1);
    if (!exponent_text.empty() && exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(),
                    scientific_exponent);

    std::string all;
    all.reserve(e_at);
    for (char c : text.substr(0, e_at)) {
        if (c != '.') {
            all.push_back(c);
        }
    }

    DecimalDigits out;
    out.exponent = scientific_exponent + 1;
    auto keep = static_cast<std::size_t>(significant);
    out.digits = all.substr(0, keep);
    if (all.size() > keep && all[keep] >= '5') {
        // Round up; a carry through every digit gives 1 and one more integer digit.
        auto position = out.digits.size();
        while (position > 0 && out.digits[position - 1] == '9') {
            out.digits[--position] = '0';
        }
        if (position == 0) {
            out.digits.insert(out.digits.begin(), '1');
            out.digits.pop_back();
            ++out.exponent;
        } else {
            ++out.digits[position - 1];
        }
    }
    while (out.digits.size() > 1 && out.digits.back() == '0') {
        out.digits.pop_back();
    }
    return out;
}

void append_exponent_form(Text& out, const std::string& digits, char sign, int exponent) {
    out.push_back(digits.front());
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('E');
    out.push_back(sign);
    out.append(std::to_string(exponent));
}

}  // namespace

Text format_number(double value, int digits, const CallSite& where) {
    if (!std::isfinite(value)) {
        raise_error(RuntimeError::overflow, where);
    }
    // The shell asks for 7 or 15; anything else is kept to what a double can carry.
    const int significant = std::clamp(digits, 1, 17);
    Text out;
    if (value == 0.0) {
        return " 0 ";
    }
    out.push_back(value < 0 ? '-' : ' ');
    DecimalDigits decimal = round_to_digits(std::fabs(value), significant);
    const int count = static_cast<int>(decimal.digits.size());
    const int exponent = decimal.exponent;

    if (exponent > significant) {
        append_exponent_form(out, decimal.digits, '+', exponent - 1);
    } else if (exponent >= count) {
        out.append(decimal.digits);
        out.append(static_cast<std::size_t>(exponent - count), '0');
    } else if (count - exponent > significant) {
        append_exponent_form(out, decimal.digits, '-', 1 - exponent);
    } else if (exponent > 0) {
        out.append(decimal.digits, 0, static_cast<std::size_t>(exponent));
        out.push_back('.');
        out.append(decimal.digits, static_cast<std::size_t>(exponent));
    } else {
        out.push_back('.');
        out.append(static_cast<std::size_t>(-exponent), '0');
        out.append(decimal.digits);
    }
    out.push_back(' ');
    return out;
}

void console_write_number(Console& console, double value, int digits, const CallSite& where) {
    console_write_text(console, format_number(value, digits, where));
}

}  // namespace ondrel::runtime
