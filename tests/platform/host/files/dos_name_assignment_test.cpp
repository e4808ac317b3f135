// Who gets which DOS name in a freshly read directory: the exact spelling of a name before its
// lower-case spelling before every other spelling (those in host-name order), aliases numbered
// per base in host-name order past every name taken or promised to another host name, and an
// alias issued before kept for its host name. Checked on tables of directories and against a
// plain reference (std::stable_sort and std::set) on random directories of case twins, long
// names sharing a base and aliases' look-alikes.
#include "platform/host/files/dos_name_assignment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_names.hpp"

namespace ondrel::platform {
namespace {

using Names = std::map<std::string, std::string>;  // host name -> DOS name ("" for none)

// The alias state that assign_dos_names reads and updates. A test can fill it before the call to
// play an earlier listing of the same directory, and look at it afterwards.
struct Issued {
    std::unordered_map<std::string, std::string> alias_of_host;
    // The reverse of alias_of_host. It can also hold an alias whose host name is not in the
    // directory, which keeps that alias from going to another name.
    std::unordered_map<std::string, std::string> host_of_alias;
    // Keyed by the alias of the base that has number 1, such as LONGNA~1.TEX; the value is the
    // number to try next for that base.
    std::unordered_map<std::string, unsigned> next_number;
};

Names assigned(const std::vector<std::string>& hosts, Issued& issued) {
    ListingEntries entries;
    for (const std::string& host : hosts) {
        entries.add(host, false, false);
    }
    assign_dos_names(entries, issued.alias_of_host, issued.host_of_alias, issued.next_number);
    Names names;
    // Reads the result back by host name, so a test does not depend on the order of the entries. A
    // host given twice would collapse into one.
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        names[std::string(entries.host_name(i))] = std::string(entries.dos_name(i));
    }
    return names;
}

TEST(DosNameAssignment, TablesOfDirectoriesGetTheirNames) {
    // Winning a name and numbering the losers follow different orders. In the first case
    // readme.txt ranks above ReadMe.txt, yet ReadMe.txt gets ~1 because 'R' sorts before 'r' in
    // bytes. By the same byte order "abcdefgh 10" comes before "abcdefgh 2" and gets ~2; the tenth
    // alias is ABCDE~10, one letter shorter so that the stem stays within eight characters. Real
    // names count first: with LONGNA~1.TEX and longna~3.tex present, the two long names get ~2 and
    // ~4.
    const struct {
        const char* what;
        std::vector<std::string> hosts;
        Names expected;
    } cases[] = {
        {.what = "exact before lower case before mixed",
         .hosts = {"ReadMe.txt", "readme.txt", "README.TXT"},
         .expected = {{"README.TXT", "README.TXT"},
                      {"ReadMe.txt", "README~1.TXT"},
                      {"readme.txt", "README~2.TXT"}}},
        {.what = "lower case before mixed, with no exact spelling",
         .hosts = {"Notes.txt", "notes.txt", "NOTES.txt"},
         .expected = {{"NOTES.txt", "NOTES~1.TXT"},
                      {"Notes.txt", "NOTES~2.TXT"},
                      {"notes.txt", "NOTES.TXT"}}},
        {.what = "mixed twins in host-name order",
         .hosts = {"mIxEd.c", "MiXeD.c", "MIXED.c"},
         .expected = {{"MIXED.c", "MIXED.C"}, {"MiXeD.c", "MIXED~1.C"}, {"mIxEd.c", "MIXED~2.C"}}},
        {.what = "code page letters: exact and lower case spellings",
         .hosts = {"caf\xC3\x89.txt", "CAF\xC3\x89.TXT", "Caf\xC3\x89.txt"},
         .expected = {{"CAF\xC3\x89.TXT", "CAF\x90.TXT"},
                      {"Caf\xC3\x89.txt", "CAF\x90~1.TXT"},
                      {"caf\xC3\x89.txt", "CAF\x90~2.TXT"}}},
        {.what = "an inner blank in lower case is the name itself",
         .hosts = {"my notes.txt", "MY NOTES.TXT", "my long notes.txt"},
         .expected = {{"MY NOTES.TXT", "MY NOTES.TXT"},
                      {"my long notes.txt", "MYLONG~1.TXT"},
                      {"my notes.txt", "MYNOTE~1.TXT"}}},
        {.what = "aliases pass over real names and number per base",
         .hosts = {"long name 2.text", "long name 1.text", "LONGNA~1.TEX", "longna~3.tex",
                   "long file.text", "con.txt"},
         .expected = {{"LONGNA~1.TEX", "LONGNA~1.TEX"},
                      {"con.txt", "CON~1.TXT"},
                      {"long file.text", "LONGFI~1.TEX"},
                      {"long name 1.text", "LONGNA~2.TEX"},
                      {"long name 2.text", "LONGNA~4.TEX"},
                      {"longna~3.tex", "LONGNA~3.TEX"}}},
        {.what = "ten aliases of one base cut it for the second digit",
         .hosts = {"abcdefgh 1", "abcdefgh 2", "abcdefgh 3", "abcdefgh 4", "abcdefgh 5",
                   "abcdefgh 6", "abcdefgh 7", "abcdefgh 8", "abcdefgh 9", "abcdefgh 10"},
         .expected = {{"abcdefgh 1", "ABCDEF~1"},
                      {"abcdefgh 10", "ABCDEF~2"},
                      {"abcdefgh 2", "ABCDEF~3"},
                      {"abcdefgh 3", "ABCDEF~4"},
                      {"abcdefgh 4", "ABCDEF~5"},
                      {"abcdefgh 5", "ABCDEF~6"},
                      {"abcdefgh 6", "ABCDEF~7"},
                      {"abcdefgh 7", "ABCDEF~8"},
                      {"abcdefgh 8", "ABCDEF~9"},
                      {"abcdefgh 9", "ABCDE~10"}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Fresh for each case, since aliases issued in one case would otherwise be kept or passed
        // over in the next.
        Issued issued;
        EXPECT_EQ(assigned(test.hosts, issued), test.expected);
    }
}

TEST(DosNameAssignment, AnAliasIssuedBeforeStaysWithItsHostName) {
    Issued issued;
    issued.alias_of_host = {{"long name 2.text", "LONGNA~1.TEX"}};
    // LONGNA~2.TEX belongs to a host name that is not listed below and is still not given away.
    issued.host_of_alias = {{"LONGNA~1.TEX", "long name 2.text"}, {"LONGNA~2.TEX", "gone.text"}};
    issued.next_number = {{"LONGNA~1.TEX", 3}};
    // "long name 1.text" sorts first but cannot have ~1, which is held by the other name, nor ~2,
    // which is promised to gone.text; it gets ~3.
    const Names names = assigned({"long name 1.text", "long name 2.text"}, issued);
    EXPECT_EQ(names,
              (Names{{"long name 1.text", "LONGNA~3.TEX"}, {"long name 2.text", "LONGNA~1.TEX"}}));
    // Issuing ~3 moves the number on to 4. Were the key missing, operator[] would insert 0 and the
    // check would fail.
    EXPECT_EQ(issued.next_number["LONGNA~1.TEX"], 4U);

    // A real name has come that is the alias issued: the host name gets a new one.
    Issued taken;
    taken.alias_of_host = {{"long name 2.text", "LONGNA~1.TEX"}};
    taken.host_of_alias = {{"LONGNA~1.TEX", "long name 2.text"}};
    EXPECT_EQ(assigned({"long name 2.text", "LONGNA~1.TEX"}, taken),
              (Names{{"LONGNA~1.TEX", "LONGNA~1.TEX"}, {"long name 2.text", "LONGNA~2.TEX"}}));
}

// The rule written plainly: ranks by comparing with the two leading spellings, the takers in
// rank and host-name order into a std::set, aliases by trying every number from 1.
Names reference_names(std::vector<std::string> hosts) {
    // std::string compares bytes as unsigned, so upper case sorts before lower case and code page
    // letters in UTF-8 after both. The ranking below builds on this order.
    std::sort(hosts.begin(), hosts.end());
    struct Candidate {
        int rank;
        std::string host;
        std::string name;
    };
    std::vector<Candidate> candidates;
    std::vector<std::string> unnamed;
    for (const std::string& host : hosts) {
        const AliasBasis basis = alias_basis(host);
        // A host whose own spelling cannot serve as a DOS name does not compete for one and goes
        // straight to the aliases.
        if (basis.needs_tail) {
            unnamed.push_back(host);
            continue;
        }
        const std::string name = basis_name(basis);
        std::string lower = name;
        // Lowers ASCII letters alone; a code page byte such as \x90 stays, so the lower-case
        // spelling of CAF\x90.TXT is caf\xC3\x89.txt on the host.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        // For NOTES.TXT, the host NOTES.TXT has rank 0, notes.txt rank 1 and Notes.txt rank 2. A
        // name without letters equals both spellings and gets rank 0.
        const int rank =
            host == dos_name_to_host(name) ? 0 : (host == dos_name_to_host(lower) ? 1 : 2);
        candidates.push_back({rank, host, name});
    }
    // Must be stable: hosts of equal rank keep the host-name order from the first sort, which
    // decides between mixed-case twins.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    std::set<std::string> taken;
    Names names;
    for (const Candidate& candidate : candidates) {
        // The first candidate to insert a name holds it; later twins join the names that need an
        // alias. All real names are in the set before the first alias is tried, so no alias can
        // displace one.
        if (taken.insert(candidate.name).second) {
            names[candidate.host] = candidate.name;
        } else {
            unnamed.push_back(candidate.host);
        }
    }
    // Sorted again because losers were appended in rank order behind the hosts that needed a tail
    // from the start. Without this readme.txt would be numbered before ReadMe.txt.
    std::sort(unnamed.begin(), unnamed.end());
    for (const std::string& host : unnamed) {
        AliasBasis basis = alias_basis(host);
        // For example, "my notes.txt" that lost to MY NOTES.TXT is based on mynotes.txt and
        // becomes MYNOTE~1.TXT.
        if (!basis.needs_tail) {  // a twin took the name; an alias holds no blank
            std::string without_blanks = host;
            std::erase(without_blanks, ' ');
            basis = alias_basis(without_blanks);
        }
        // Starting at 1 for each host gives the lowest free number. Nothing leaves the set, so a
        // number once passed over cannot become free later.
        for (unsigned number = 1;; ++number) {
            const std::string alias = alias_with_tail(basis, number);
            if (taken.insert(alias).second) {
                names[host] = alias;
                break;
            }
        }
    }
    return names;
}

TEST(DosNameAssignment, RandomDirectoriesAreNamedAsThePlainRuleNamesThem) {
    // A fixed seed repeats the same directories from run to run with one standard library;
    // distributions and shuffle may differ between libraries.
    std::mt19937 random(31337);
    const std::vector<std::string> stems = {"readme",      "notes",        "a",        "f0025000",
                                            "my notes",    "long name",    "longna~1", "quarterly",
                                            "caf\xC3\xA9", "r\xC3\xA9sum", "con",      "x~2"};
    const std::vector<std::string> extensions = {"", ".txt", ".text", ".c", ".tar.gz", ".TXT"};
    std::uniform_int_distribution<std::size_t> stem(0, stems.size() - 1);
    std::uniform_int_distribution<std::size_t> extension(0, extensions.size() - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int directory = 0; directory < 20; ++directory) {
        // A set, as a directory cannot hold one name twice; repeated draws leave fewer than 400
        // hosts.
        std::set<std::string> hosts;
        for (int i = 0; i < 400; ++i) {
            std::string host = stems[stem(random)];
            // One host in four gets a blank and a digit from 0 to 3 before its extension, which
            // yields long names that share a base.
            if (coin(random) == 0) {
                host += " " + std::to_string(coin(random));
            }
            host += extensions[extension(random)];
            // All upper, all lower, or each ASCII letter flipped at random.
            const int casing = coin(random);
            for (char& c : host) {
                // Casing 0 raises every ASCII letter, casing 1 about half of them, and 2 and 3
                // leave the host as drawn, so half the hosts keep their spelling. An extension
                // drawn as .TXT stays upper case either way.
                const bool flip = casing == 0 || (casing == 1 && coin(random) < 2);
                if (flip && c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
            hosts.insert(host);
        }
        const std::vector<std::string> listed(hosts.begin(), hosts.end());
        std::vector<std::string> shuffled = listed;
        // The code under test gets the hosts in random order and the reference gets them sorted,
        // so a result that depended on input order would show up as a difference.
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // New for each directory, because the reference knows of no aliases issued earlier.
        Issued issued;
        ASSERT_EQ(assigned(shuffled, issued), reference_names(listed)) << "directory " << directory;
    }
}

}  // namespace
}  // namespace ondrel::platform
