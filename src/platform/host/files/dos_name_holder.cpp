// The holder of a DOS name found by its possible spellings: see dos_name_holder.hpp.
#include "platform/host/files/dos_name_holder.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/dos_names.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace {

// Beyond this many host names to look for, reading the directory is the better answer.
constexpr std::size_t most_spellings_tried = 2048;

bool is_upper_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

// The host spellings of one character of a plain DOS name: itself, and for a letter its lower
// case and the accented letters that DOS upper-cases to it (as UTF-8).
const std::vector<std::string>& spellings_of(char c) {
    static const std::array<std::vector<std::string>, 128> table = [] {
        std::array<std::vector<std::string>, 128> spellings;
        for (unsigned code = 0; code < 128; ++code) {
            spellings[code].emplace_back(1, static_cast<char>(code));
        }
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            auto& letter_spellings = spellings[static_cast<unsigned char>(letter)];
            letter_spellings.emplace_back(1, static_cast<char>(letter - 'A' + 'a'));
            for (unsigned code = 0x80; code < 0x100; ++code) {
                if (dos_upper(static_cast<std::uint8_t>(code)) ==
                    static_cast<unsigned char>(letter)) {
                    const char byte = static_cast<char>(code);
                    letter_spellings.push_back(dos_name_to_host(std::string_view(&byte, 1)));
                }
            }
        }
        return spellings;
    }();
    return table[static_cast<unsigned char>(c)];
}

// Whether any host name that spells dos_name from position `from` on, after prefix, exists.
bool any_spelling_exists(int directory_fd, std::string_view dos_name, std::size_t from,
                         std::string& prefix) {
    if (from == dos_name.size()) {
        return stat_entry(directory_fd, prefix.c_str()).error_number != ENOENT;
    }
    for (const std::string& spelling : spellings_of(dos_name[from])) {
        const std::size_t kept = prefix.size();
        prefix += spelling;
        const bool exists = any_spelling_exists(directory_fd, dos_name, from + 1, prefix);
        prefix.resize(kept);
        if (exists) {
            return true;
        }
    }
    return false;
}

// The host names that come before the all-lower-case spelling in byte order: the same up to
// one letter, that letter in upper case, then any spelling of the rest. Accented letters are
// bytes above every ASCII one, so a name that first differs by one comes after.
std::size_t spellings_before_lower(std::string_view dos_name) {
    std::size_t count = 0;
    std::size_t rest = 1;  // spellings of the characters after position i
    for (std::size_t i = dos_name.size(); i-- > 0;) {
        if (is_upper_letter(dos_name[i])) {
            count += rest;
        }
        rest *= spellings_of(dos_name[i]).size();
        if (rest > most_spellings_tried || count > most_spellings_tried) {
            return most_spellings_tried + 1;
        }
    }
    return count;
}

bool lower_case_comes_first(int directory_fd, std::string_view dos_name, const std::string& lower) {
    if (spellings_before_lower(dos_name) > most_spellings_tried) {
        return false;
    }
    for (std::size_t i = 0; i < dos_name.size(); ++i) {
        if (!is_upper_letter(dos_name[i])) {
            continue;
        }
        std::string prefix = lower.substr(0, i);
        prefix.push_back(dos_name[i]);
        if (any_spelling_exists(directory_fd, dos_name, i + 1, prefix)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool find_own_name_holder(int directory_fd, std::string_view dos_name, std::string& host_name,
                          struct stat& info) {
    std::string exact = dos_name_to_host(dos_name);
    const AliasBasis basis = alias_basis(exact);
    if (basis.needs_tail || basis_name(basis) != dos_name) {
        return false;  // no name of its own (an alias, a device, a name no entry keeps)
    }
    ObjectStat found = stat_entry(directory_fd, exact.c_str());
    if (found.ok()) {
        host_name = std::move(exact);
        info = found.info;
        return true;
    }
    if (found.error_number != ENOENT) {
        return false;
    }
    // The lower-case spelling, the usual one on the host, when it is the lowest of the names
    // that could hold the name. Names with code page characters are left to the listing.
    std::string lower(dos_name);
    bool has_letter = false;
    for (char& c : lower) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
        if (is_upper_letter(c)) {
            c = static_cast<char>(c - 'A' + 'a');
            has_letter = true;
        }
    }
    if (!has_letter) {
        return false;
    }
    found = stat_entry(directory_fd, lower.c_str());
    if (!found.ok() || !lower_case_comes_first(directory_fd, dos_name, lower)) {
        return false;
    }
    host_name = std::move(lower);
    info = found.info;
    return true;
}

}  // namespace ondrel::platform
