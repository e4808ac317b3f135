#include "runtime/fatal_error.hpp"

#include <string_view>

namespace ondrel::runtime {

std::uint32_t call_site_location(const CallSite& where) {
    // FNV-1a over the file's own name (not its folder, which differs between checkouts), the
    // line and the column. The whole 32 bits are kept: a narrower fold would make two of the
    // shell's few hundred call sites share a number far too often. 0 means "no place known",
    // so a hash of 0 is taken as 1.
    std::string_view file = where.file_name();
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);
    }
    std::uint32_t hash = 2166136261U;
    auto mix = [&hash](std::uint32_t byte) {
        hash ^= byte;
        hash *= 16777619U;
    };
    for (char c : file) {
        mix(static_cast<unsigned char>(c));
    }
    for (std::uint32_t value : {where.line(), where.column()}) {
        for (int shift = 0; shift < 32; shift += 8) {
            mix((value >> shift) & 0xFFU);
        }
    }
    return hash == 0 ? 1U : hash;
}

void raise_error(RuntimeError error, const CallSite& where) {
    const std::uint8_t number = error_number(error);
    std::uint32_t location = number < 241 ? call_site_location(where) : 0;
    throw FatalError{number, location};
}

}  // namespace ondrel::runtime
