// Small parts the fuzz targets share: the invariant check that stops a run, and a clock that
// keeps what it is set to (and refuses what DOS refuses).
#pragma once

#include <cstdlib>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/code_page_437.hpp"
#include "runtime/fatal_error.hpp"

namespace ondrel::fuzzing {

// A broken invariant ends the run at once, so the fuzzer keeps the input.
inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The renderer's output, byte by byte: only its own sequences (cursor, erase, attribute, scroll
// region, scroll, the wrap and cursor-visibility modes) and printable glyphs.
inline void check_renderer_output(std::string_view out) {
    std::size_t i = 0;
    while (i < out.size()) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte == 0x1B) {
            check(i + 1 < out.size() && out[i + 1] == '[');
            std::size_t j = i + 2;
            const bool private_mode = j < out.size() && out[j] == '?';
            j += private_mode ? 1 : 0;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) {
                ++j;
            }
            check(j < out.size());
            const std::string_view finals = private_mode ? "hl" : "HJKmrSCD@";
            check(finals.find(out[j]) != std::string_view::npos);
            if (private_mode) {
                const std::string_view mode = out.substr(i + 3, j - i - 3);
                check(mode == "7" || mode == "25");
            }
            i = j + 1;
        } else if (byte == '\r' || byte == '\n' || byte == '\b') {
            ++i;
        } else {
            check(byte >= 0x20 && byte != 0x7F);
            const platform::Utf8Step step = platform::decode_utf8(out.substr(i));
            check(step.status == platform::Utf8Status::character && step.length > 0);
            check(step.character >= 0x20 && !(step.character >= 0x7F && step.character < 0xA0));
            i += step.length;
        }
    }
}

// The run-time error number an action raised, 0 when none.
template <typename Action>
int raised(Action action) {
    try {
        action();
    } catch (const runtime::FatalError& error) {
        return error.number;
    }
    return 0;
}

class SettableClock : public platform::Clock {
  public:
    platform::DosDate get_date() override { return date_; }
    platform::DosTime get_time() override { return time_; }
    bool set_date(platform::DosDate date) override {
        if (!platform::dos_date_valid(date)) {
            return false;
        }
        date_ = date;
        return true;
    }
    bool set_time(platform::DosTime time) override {
        if (!platform::dos_time_valid(time)) {
            return false;
        }
        time_ = time;
        return true;
    }

  private:
    platform::DosDate date_{2003, 3, 9};
    platform::DosTime time_{7, 5, 9, 0};
};

}  // namespace ondrel::fuzzing
