// The DOS names of a freshly read directory: a host name that is a valid 8.3 name keeps it,
// every other one gets a BASE~N alias, and an alias once issued for a host name stays its own.
#include "platform/host/files/dos_name_assignment.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/dos_names.hpp"
#include "platform/host/files/claimed_names.hpp"
#include "platform/host/files/host_name_order.hpp"
#include "platform/host/files/own_name_precedence.hpp"

namespace ondrel::platform {

namespace {

// A host name that is a plain 8.3 name in one case (letters, digits and "_" in fields of 1-8
// and 1-3, no device's name) is its own DOS name, in upper case, found without working out its
// alias basis: most names in a directory that DOS programs or this layer wrote are such names.
// Its rank is the one spelling_rank gives: exact with no lower-case letter, else lower case.
std::optional<SpellingRank> plain_spelling(std::string_view name, char* upper) {
    if (name.size() > 12) {
        return std::nullopt;  // more than "NAME.EXT"
    }
    // One pass: every character plain but one dot at most, letters all of one case.
    std::size_t dot = std::string_view::npos;
    bool has_upper = false;
    bool has_lower = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        upper[i] = c;
        if (c >= 'A' && c <= 'Z') {
            has_upper = true;
        } else if (c >= 'a' && c <= 'z') {
            has_lower = true;
            upper[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == '.' && dot == std::string_view::npos) {
            dot = i;
        } else if (!((c >= '0' && c <= '9') || c == '_')) {
            return std::nullopt;
        }
    }
    const std::size_t base = std::min(dot, name.size());
    const std::size_t extension = dot == std::string_view::npos ? 0 : name.size() - dot - 1;
    if ((has_upper && has_lower) || base == 0 || base > 8 || extension > 3 ||
        (dot != std::string_view::npos && extension == 0) ||
        dos_device_from_name(std::string_view(upper, base)).has_value()) {
        return std::nullopt;
    }
    return has_lower ? SpellingRank::lower_case : SpellingRank::exact;
}

// An alias basis in a few bytes: its base has at most eight characters and its extension at
// most three.
class PackedBasis {
  public:
    PackedBasis() = default;
    PackedBasis(std::string_view base, std::string_view extension)
        : base_length_(static_cast<std::uint8_t>(std::min<std::size_t>(base.size(), 8))),
          extension_length_(static_cast<std::uint8_t>(std::min<std::size_t>(extension.size(), 3))) {
        std::copy_n(base.begin(), base_length_, base_.begin());
        std::copy_n(extension.begin(), extension_length_, extension_.begin());
    }
    std::string_view base() const { return {base_.data(), base_length_}; }
    std::string_view extension() const { return {extension_.data(), extension_length_}; }

  private:
    std::array<char, 8> base_{};
    std::array<char, 3> extension_{};
    std::uint8_t base_length_ = 0;
    std::uint8_t extension_length_ = 0;
};

// One naming of a freshly read directory, phase by phase.
class NameAssignment {
  public:
    explicit NameAssignment(ListingEntries& entries) : entries_(entries), claimed_(entries) {
        // Room for every entry up front: what is not used is never touched.
        unnamed_.reserve(entries.size());
    }

    // Each host name that is a valid DOS name is sorted by its rank among the spellings of
    // that name (own_name_precedence.hpp); the others need an alias. Exact spellings take
    // their names now: no two spell one DOS name.
    void rank_spellings() {
        char upper[12];
        for (std::uint32_t i = 0; i < entries_.size(); ++i) {
            const std::string_view host_name = entries_.host_name(i);
            if (const std::optional<SpellingRank> rank = plain_spelling(host_name, upper)) {
                entries_.set_dos_name(i, std::string_view(upper, host_name.size()));
                if (*rank == SpellingRank::lower_case) {
                    lower_case_.push_back(i);
                }
                continue;
            }
            AliasBasis basis = alias_basis(host_name);
            if (!basis.needs_tail) {
                const std::string name = basis_name(basis);
                const SpellingRank rank = spelling_rank(host_name, name);
                if (rank != SpellingRank::other) {
                    entries_.set_dos_name(i, name);
                    if (rank == SpellingRank::lower_case) {
                        lower_case_.push_back(i);
                    }
                    continue;
                }
            }
            entries_.keep_basis(i, basis.base, basis.extension);
            (basis.needs_tail ? unnamed_ : other_case_).push_back(i);
        }
    }
    // The exact spellings go among the taken names where a later name could be theirs, and
    // the lower-case spellings take theirs where no exact one has it: of "README.TXT" and
    // "readme.txt" the first keeps the name. A lower-case spelling can be an exact one's twin,
    // a valid name of a later rank any of these names' twin, an alias (with its "~") only one
    // that has a "~". A directory of one kind of spelling alone (all that DOS programs wrote,
    // or all that this layer made) so puts none of them in the table.
    void take_leading_spellings() {
        const bool others = !other_case_.empty();
        const std::size_t named = entries_.size() - other_case_.size() - unnamed_.size();
        const std::size_t exact = named - lower_case_.size();
        const bool exact_twins = !lower_case_.empty() || others;
        const bool lower_twins = exact != 0 || others;
        claimed_.reserve((exact_twins ? exact : 0) + (lower_twins ? lower_case_.size() : 0) +
                         other_case_.size() + unnamed_.size());
        // The entries named so far and not in lower case are the exact spellings.
        std::vector<bool> lower_case(lower_case_.empty() ? 0 : entries_.size(), false);
        for (std::uint32_t i : lower_case_) {
            lower_case[i] = true;
        }
        for (std::uint32_t i = 0; i < entries_.size(); ++i) {
            if (!entries_.dos_name(i).empty() && (lower_case.empty() || !lower_case[i]) &&
                (exact_twins || has_tilde(i))) {
                claimed_.insert(i);
            }
        }
        for (std::uint32_t i : lower_case_) {
            if ((lower_twins || has_tilde(i)) && !claimed_.insert(i)) {
                entries_.set_dos_name(i, {});
                give_way(i);
            }
        }
    }
    // Valid DOS names in another spelling, in host-name order: of two such twins the first
    // keeps the name, the second needs an alias.
    void take_other_spellings() {
        sort_by_host_name(other_case_, entries_);
        for (std::uint32_t i : other_case_) {
            const ListingEntries::KeptBasis kept = entries_.kept_basis(i);
            std::string name(kept.base);
            if (!kept.extension.empty()) {
                name.push_back('.');
                name.append(kept.extension);
            }
            if (!claim(i, name)) {
                give_way(i);
            }
        }
    }
    // The aliases issued before, while no real name has taken them.
    void take_issued_aliases(const std::unordered_map<std::string, std::string>& alias_of_host) {
        if (alias_of_host.empty()) {
            return;
        }
        std::erase_if(unnamed_, [&](std::uint32_t i) {
            auto issued = alias_of_host.find(std::string(entries_.host_name(i)));
            return issued != alias_of_host.end() && claim(i, issued->second);
        });
    }
    // New aliases in host-name order, never one promised to another host name. Names whose
    // aliases begin alike share one counter, found by the alias with tail 1 (the base's first
    // six characters and the extension). In host-name order such names mostly follow each
    // other, so the counter of the name before serves while those agree.
    std::vector<bool> issue_new_aliases(
        const std::unordered_map<std::string, std::string>& host_of_alias,
        std::unordered_map<std::string, unsigned>& next_number) {
        std::vector<bool> new_alias(entries_.size(), false);
        sort_by_host_name(unnamed_, entries_);
        PackedBasis counter_basis;
        unsigned* counter = nullptr;
        char alias[alias_room];
        char ahead_alias[alias_room];
        constexpr std::size_t ahead = ListingEntries::look_ahead;
        for (std::size_t k = 0; k < unnamed_.size(); ++k) {
            const std::uint32_t i = unnamed_[k];
            // The entries a few steps on come out of order: their records are asked for ahead,
            // and the slot of the alias the name that many on takes where it goes on
            // with this counter (mostly so: such names mostly follow each other).
            if (k + ahead < unnamed_.size()) {
                entries_.prefetch(unnamed_[k + ahead]);
            }
            if (counter != nullptr) {
                claimed_.prefetch(std::string_view(
                    ahead_alias,
                    write_alias_with_tail(counter_basis.base(), counter_basis.extension(),
                                          *counter + ahead / 2, ahead_alias)));
            }
            const ListingEntries::KeptBasis kept = entries_.kept_basis(i);
            const PackedBasis basis(kept.base, kept.extension);
            if (counter == nullptr || basis.extension() != counter_basis.extension() ||
                basis.base().substr(0, 6) != counter_basis.base().substr(0, 6)) {
                const std::size_t length =
                    write_alias_with_tail(basis.base(), basis.extension(), 1, alias);
                counter = &next_number[std::string(alias, length)];
                counter_basis = basis;
            }
            unsigned& number = *counter;
            for (number = std::max(number, 1U); number < 10000000U; ++number) {
                const std::string_view name(
                    alias, write_alias_with_tail(basis.base(), basis.extension(), number, alias));
                if (promised_elsewhere(host_of_alias, name, entries_.host_name(i))) {
                    continue;
                }
                if (claim(i, name)) {
                    new_alias[i] = true;
                    ++number;  // taken now: the next name tries the one after
                    break;
                }
            }
        }
        return new_alias;
    }

  private:
    // A name taken by a twin before it: the entry gets an alias instead, its blanks removed.
    void give_way(std::uint32_t i) {
        const AliasBasis basis = alias_tail_basis(entries_.host_name(i));
        entries_.keep_basis(i, basis.base, basis.extension);
        unnamed_.push_back(i);
    }
    bool has_tilde(std::uint32_t i) const {
        return entries_.dos_name(i).find('~') != std::string_view::npos;
    }
    // Takes the name for the entry where no other has it; else the entry is left as it was,
    // its alias basis kept.
    bool claim(std::uint32_t i, std::string_view name) {
        const ListingEntries::KeptBasis kept = entries_.kept_basis(i);
        const PackedBasis basis(kept.base, kept.extension);
        entries_.set_dos_name(i, name);
        if (claimed_.insert(i)) {
            return true;
        }
        entries_.keep_basis(i, basis.base(), basis.extension());
        return false;
    }
    static bool promised_elsewhere(
        const std::unordered_map<std::string, std::string>& host_of_alias, std::string_view alias,
        std::string_view host_name) {
        if (host_of_alias.empty()) {
            return false;
        }
        auto owner = host_of_alias.find(std::string(alias));
        return owner != host_of_alias.end() && owner->second != host_name;
    }

    ListingEntries& entries_;
    ClaimedNames claimed_;
    std::vector<std::uint32_t> lower_case_;
    std::vector<std::uint32_t> other_case_;
    std::vector<std::uint32_t> unnamed_;
};

}  // namespace

std::vector<bool> assign_dos_names(
    ListingEntries& entries, const std::unordered_map<std::string, std::string>& alias_of_host,
    const std::unordered_map<std::string, std::string>& host_of_alias,
    std::unordered_map<std::string, unsigned>& next_number) {
    NameAssignment names(entries);
    names.rank_spellings();
    names.take_leading_spellings();
    names.take_other_spellings();
    names.take_issued_aliases(alias_of_host);
    return names.issue_new_aliases(host_of_alias, next_number);
}

}  // namespace ondrel::platform
