// The DOS names of a freshly read directory: a host name that is a valid 8.3 name keeps it,
// every other one gets a BASE~N alias, and an alias once issued for a host name stays its own.
#include "platform/host/files/dos_name_assignment.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>

#include "platform/dos_names.hpp"

namespace ondrel::platform {

namespace {

// The DOS names taken so far, as the numbers of the entries whose dos_name holds them: open
// addressing over a power-of-two table kept at most three quarters full, so that claiming
// thousands of names allocates nothing per name. Each slot keeps half of the name's hash
// beside the entry, so a probe past other names compares numbers, not the names of entries
// all over the listing.
class ClaimedNames {
  public:
    explicit ClaimedNames(const ListingEntries& entries) : entries_(entries) {
        slots_.assign(16, empty);
    }
    // Room for this many names before the table grows (only while it holds none).
    void reserve(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity * 3 < expected * 4) {
            capacity <<= 1;
        }
        if (count_ == 0 && capacity > slots_.size()) {
            slots_.assign(capacity, empty);
        }
    }
    // False when another entry has the name already.
    bool insert(std::uint32_t entry) {
        if ((count_ + 1) * 4 > slots_.size() * 3) {
            grow();
        }
        return place(entry, hash_of(entries_.dos_name(entry)));
    }

  private:
    static constexpr std::uint64_t empty = ~std::uint64_t{0};

    // A DOS name is at most twelve bytes: its first eight and the rest as two numbers, mixed.
    static std::uint64_t hash_of(std::string_view name) {
        std::uint64_t head = 0;
        std::uint64_t rest = 0;
        const std::size_t head_size = std::min<std::size_t>(name.size(), 8);
        std::memcpy(&head, name.data(), head_size);
        std::memcpy(&rest, name.data() + head_size,
                    std::min<std::size_t>(name.size() - head_size, 8));
        // Murmur's finishing mix, so that every byte of the name moves every bit.
        std::uint64_t hash =
            head ^ ((rest ^ (std::uint64_t{name.size()} << 56)) * 0x9E3779B97F4A7C15ULL);
        hash ^= hash >> 33;
        hash *= 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 33;
        hash *= 0xC4CEB9FE1A85EC53ULL;
        return hash ^ (hash >> 33);
    }
    bool place(std::uint32_t entry, std::uint64_t hash) {
        const std::string_view name = entries_.dos_name(entry);
        const std::uint64_t tag = hash & 0xFFFFFFFF00000000ULL;
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i] != empty) {
            if ((slots_[i] & 0xFFFFFFFF00000000ULL) == tag &&
                entries_.dos_name(static_cast<std::uint32_t>(slots_[i])) == name) {
                return false;
            }
            i = (i + 1) & mask;
        }
        slots_[i] = tag | entry;
        ++count_;
        return true;
    }
    void grow() {
        std::vector<std::uint64_t> old = std::move(slots_);
        slots_.assign(old.size() * 2, empty);
        count_ = 0;
        for (std::uint64_t slot : old) {
            if (slot != empty) {
                const auto entry = static_cast<std::uint32_t>(slot);
                place(entry, hash_of(entries_.dos_name(entry)));
            }
        }
    }

    const ListingEntries& entries_;
    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

// Bytes depth to depth + 7 of a name as one number that compares as they do, the first the
// most significant; past its end a name has zero bytes.
std::uint64_t name_chunk(std::string_view name, std::size_t depth) {
    std::uint64_t chunk = 0;
    if (name.size() >= depth + 8) {
        std::memcpy(&chunk, name.data() + depth, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(chunk) : chunk;
    }
    for (std::size_t b = depth; b < depth + 8; ++b) {
        chunk = (chunk << 8) | (b < name.size() ? static_cast<std::uint8_t>(name[b]) : 0U);
    }
    return chunk;
}

struct ChunkKey {
    std::uint64_t chunk = 0;
    std::uint32_t index = 0;
};

// Below this many keys a comparing sort is as quick as counting.
constexpr std::size_t fewest_keys_for_counting = 64;

// Puts keys in chunk order: a counting sort on each of the chunk's eight bytes, the least
// significant first, passing over the bytes every key has alike (names that begin alike
// share most of a chunk). A comparing sort mispredicts on every other comparison of such keys.
void sort_by_chunk(ChunkKey* first, ChunkKey* last, std::vector<ChunkKey>& spare) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count < fewest_keys_for_counting) {
        std::sort(first, last,
                  [](const ChunkKey& a, const ChunkKey& b) { return a.chunk < b.chunk; });
        return;
    }
    // The bytes in which some keys differ: where every key has a one, or every key a zero,
    // the bits of all of them ANDed and ORed agree.
    std::uint64_t all_ones = ~std::uint64_t{0};
    std::uint64_t any_ones = 0;
    for (const ChunkKey* key = first; key != last; ++key) {
        all_ones &= key->chunk;
        any_ones |= key->chunk;
    }
    const std::uint64_t differing = all_ones ^ any_ones;
    if (differing == 0) {
        return;  // one chunk for all
    }
    std::array<std::array<std::uint32_t, 256>, 8> tally{};
    for (const ChunkKey* key = first; key != last; ++key) {
        for (std::size_t digit = 0; digit < 8; ++digit) {
            if (((differing >> (8 * digit)) & 0xFFU) != 0) {
                ++tally[digit][(key->chunk >> (8 * digit)) & 0xFFU];
            }
        }
    }
    if (spare.size() < count) {
        spare.resize(count);
    }
    ChunkKey* from = first;
    ChunkKey* to = spare.data();
    for (std::size_t digit = 0; digit < 8; ++digit) {
        if (((differing >> (8 * digit)) & 0xFFU) == 0) {
            continue;  // every key has this byte alike
        }
        std::array<std::uint32_t, 256>& buckets = tally[digit];
        std::uint32_t start = 0;
        for (std::uint32_t& bucket : buckets) {
            const std::uint32_t size = bucket;
            bucket = start;
            start += size;
        }
        for (const ChunkKey* key = from; key != from + count; ++key) {
            to[buckets[(key->chunk >> (8 * digit)) & 0xFFU]++] = *key;
        }
        std::swap(from, to);
    }
    if (from != first) {
        std::copy(from, from + count, first);
    }
}

// Sorts entry indices by their host names, as the names compare byte by byte: by eight bytes
// at a time, a run that agrees on them by the next eight, so that names which begin alike
// (thousands of "quarterly report N" say) are never compared whole.
void sort_by_host_name(std::vector<std::uint32_t>& indices, const ListingEntries& entries) {
    struct Run {
        std::size_t first = 0;
        std::size_t last = 0;
        std::size_t depth = 0;
    };
    std::vector<ChunkKey> keys(indices.size());
    std::vector<ChunkKey> spare;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        keys[i].index = indices[i];
    }
    std::vector<Run> runs{{0, keys.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        if (run.first == run.last) {
            continue;  // no names at all
        }
        constexpr std::size_t ahead = ListingEntries::look_ahead;
        for (std::size_t i = run.first; i < run.last; ++i) {
            if (i + ahead < run.last) {
                entries.prefetch(keys[i + ahead].index);
            }
            if (i + ahead / 2 < run.last) {
                entries.prefetch_host_name(keys[i + ahead / 2].index);
            }
            keys[i].chunk = name_chunk(entries.host_name(keys[i].index), run.depth);
        }
        sort_by_chunk(keys.data() + run.first, keys.data() + run.last, spare);
        // Names agree on a chunk only when none of them ended inside it (a name holds no
        // zero byte), so a run of them goes on to the next eight bytes.
        for (std::size_t i = run.first; i < run.last;) {
            std::size_t j = i + 1;
            while (j < run.last && keys[j].chunk == keys[i].chunk) {
                ++j;
            }
            if (j - i > 1 && (keys[i].chunk & 0xFFU) != 0) {
                runs.push_back({i, j, run.depth + 8});
            }
            i = j;
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        indices[i] = keys[i].index;
    }
}

// A host name that is a plain upper-case 8.3 name (letters, digits and "_" in fields of 1-8
// and 1-3, no device's name) is its own DOS name, found without working out its alias basis:
// most names in a directory that DOS programs wrote are such names.
bool plain_dos_spelling(std::string_view name) {
    if (name.size() > 12) {
        return false;  // more than "NAME.EXT"
    }
    // One pass: every character plain but one dot at most.
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '.' && dot == std::string_view::npos) {
            dot = i;
        } else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    const std::size_t base = std::min(dot, name.size());
    const std::size_t extension = dot == std::string_view::npos ? 0 : name.size() - dot - 1;
    if (base == 0 || base > 8 || extension > 3 ||
        (dot != std::string_view::npos && extension == 0)) {
        return false;
    }
    return !dos_device_from_name(name.substr(0, base)).has_value();
}

// An alias basis in a few bytes, kept for the many entries of a large directory that need
// one: its base has at most eight characters and its extension at most three.
class PackedBasis {
  public:
    explicit PackedBasis(const AliasBasis& basis)
        : base_length_(static_cast<std::uint8_t>(std::min<std::size_t>(basis.base.size(), 8))),
          extension_length_(
              static_cast<std::uint8_t>(std::min<std::size_t>(basis.extension.size(), 3))),
          needs_tail_(basis.needs_tail) {
        std::copy_n(basis.base.begin(), base_length_, base_.begin());
        std::copy_n(basis.extension.begin(), extension_length_, extension_.begin());
    }
    std::string_view base() const { return {base_.data(), base_length_}; }
    std::string_view extension() const { return {extension_.data(), extension_length_}; }
    AliasBasis unpacked() const {
        return AliasBasis{std::string(base_.data(), base_length_),
                          std::string(extension_.data(), extension_length_), needs_tail_};
    }

  private:
    std::array<char, 8> base_{};
    std::array<char, 3> extension_{};
    std::uint8_t base_length_ = 0;
    std::uint8_t extension_length_ = 0;
    bool needs_tail_ = false;
};

// One naming of a freshly read directory, phase by phase.
class NameAssignment {
  public:
    explicit NameAssignment(ListingEntries& entries)
        : entries_(entries), claimed_(entries), basis_of_(entries.size(), 0) {
        // Room for every entry's basis up front: what is not used is never touched.
        bases_.reserve(entries.size());
    }

    // Host names that are exactly a DOS name's spelling take it; the others keep their alias
    // basis, as valid DOS names in another case or as names that need a tail. No two host
    // names spell one DOS name, so these names are taken without looking for one taken
    // before; they go among the taken names only where a later name could be theirs.
    void take_own_spellings() {
        std::vector<std::uint32_t> own;
        own.reserve(entries_.size());
        for (std::uint32_t i = 0; i < entries_.size(); ++i) {
            const std::string_view host_name = entries_.host_name(i);
            if (plain_dos_spelling(host_name)) {
                entries_.set_dos_name(i, host_name);
                own.push_back(i);
                continue;
            }
            AliasBasis basis = alias_basis(host_name);
            if (!basis.needs_tail) {
                std::string name = basis_name(basis);
                // A name with no byte above 7Eh is its own host spelling.
                const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
                    return static_cast<std::uint8_t>(c) < 0x7F;
                });
                if (plain ? name == host_name : dos_name_to_host(name) == host_name) {
                    entries_.set_dos_name(i, name);
                    own.push_back(i);
                    continue;
                }
            }
            basis_of_[i] = static_cast<std::uint32_t>(bases_.size());
            (basis.needs_tail ? unnamed_ : other_case_).push_back(i);
            bases_.emplace_back(basis);
        }
        // A valid name in another case can be any own spelling's twin; an alias (with its
        // "~") only one that has a "~", which no plain spelling has.
        const bool twins_possible = !other_case_.empty();
        claimed_.reserve((twins_possible ? own.size() : 0) + other_case_.size() + unnamed_.size());
        for (std::uint32_t i : own) {
            if (twins_possible || entries_.dos_name(i).find('~') != std::string_view::npos) {
                claimed_.insert(i);
            }
        }
    }
    // Valid DOS names in another case, in host-name order: of two case twins the first keeps
    // the name, the second needs an alias.
    void take_other_cases() {
        sort_by_host_name(other_case_, entries_);
        for (std::uint32_t i : other_case_) {
            if (!claim(i, basis_name(bases_[basis_of_[i]].unpacked()))) {
                unnamed_.push_back(i);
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
    std::vector<std::uint8_t> issue_new_aliases(
        const std::unordered_map<std::string, std::string>& host_of_alias,
        std::unordered_map<std::string, unsigned>& next_number) {
        std::vector<std::uint8_t> new_alias(entries_.size(), 0);
        sort_by_host_name(unnamed_, entries_);
        const PackedBasis* counter_basis = nullptr;
        unsigned* counter = nullptr;
        char alias[alias_room];
        for (std::uint32_t i : unnamed_) {
            const PackedBasis& basis = bases_[basis_of_[i]];
            if (counter == nullptr || basis.extension() != counter_basis->extension() ||
                basis.base().substr(0, 6) != counter_basis->base().substr(0, 6)) {
                const std::size_t length =
                    write_alias_with_tail(basis.base(), basis.extension(), 1, alias);
                counter = &next_number[std::string(alias, length)];
                counter_basis = &basis;
            }
            unsigned& number = *counter;
            for (number = std::max(number, 1U); number < 10000000U; ++number) {
                const std::string_view name(
                    alias, write_alias_with_tail(basis.base(), basis.extension(), number, alias));
                if (promised_elsewhere(host_of_alias, name, entries_.host_name(i))) {
                    continue;
                }
                if (claim(i, name)) {
                    new_alias[i] = 1;
                    ++number;  // taken now: the next name tries the one after
                    break;
                }
            }
        }
        return new_alias;
    }

  private:
    bool claim(std::uint32_t i, std::string_view name) {
        entries_.set_dos_name(i, name);
        if (claimed_.insert(i)) {
            return true;
        }
        entries_.set_dos_name(i, {});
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
    // The bases of the entries that did not take their own spelling.
    std::vector<PackedBasis> bases_;
    std::vector<std::uint32_t> basis_of_;
    std::vector<std::uint32_t> other_case_;
    std::vector<std::uint32_t> unnamed_;
};

}  // namespace

std::vector<std::uint8_t> assign_dos_names(
    ListingEntries& entries, const std::unordered_map<std::string, std::string>& alias_of_host,
    const std::unordered_map<std::string, std::string>& host_of_alias,
    std::unordered_map<std::string, unsigned>& next_number) {
    NameAssignment names(entries);
    names.take_own_spellings();
    names.take_other_cases();
    names.take_issued_aliases(alias_of_host);
    return names.issue_new_aliases(host_of_alias, next_number);
}

}  // namespace ondrel::platform
