// A directory's entries as its listing packs them: host names of any length across many
// blocks come back as they went in and stay where they were while more are added; DOS
// names, kinds and facts come back as set, and a replaced or cleared entry keeps nothing of
// what it was.
#include "platform/host/files/listing_entries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::platform {
namespace {

// Names of 1 to 255 bytes, enough of them to fill dozens of blocks.
std::string host_name_for(std::uint32_t i) {
    std::string name = "n" + std::to_string(i) + "-";
    name.resize(1 + (i * 37) % 255, static_cast<char>('a' + i % 26));
    return name;
}

TEST(ListingEntries, HostNamesAcrossBlocksComeBackAndStayPut) {
    ListingEntries entries;
    constexpr std::uint32_t count = 20000;  // about 2.5 MB of names
    std::vector<const char*> places;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = host_name_for(i);
        ASSERT_EQ(entries.add(name, i % 3 == 0, i % 5 == 0), i);
        places.push_back(entries.host_name_text(i));
    }
    ASSERT_EQ(entries.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = host_name_for(i);
        ASSERT_EQ(entries.host_name(i), name) << i;
        ASSERT_EQ(places[i], entries.host_name_text(i)) << i;
        ASSERT_EQ(std::string(places[i]), name) << "ended by a zero byte: " << i;
        ASSERT_EQ(entries.is_directory(i), i % 3 == 0);
        ASSERT_EQ(entries.is_link(i), i % 5 == 0);
        ASSERT_TRUE(entries.dos_name(i).empty());
    }
}

TEST(ListingEntries, NamesKindsAndFactsComeBackAsSet) {
    ListingEntries entries;
    entries.add("quarterly report 1.markdown", false, false);
    entries.add("SUBDIR", true, false);
    entries.add("link", false, true);
    entries.add(".profile", false, false);
    EXPECT_FALSE(entries.dot_name(0));
    EXPECT_TRUE(entries.dot_name(3));
    entries.set_dos_name(0, "QUARTE~1.MAR");
    entries.set_dos_name(1, "SUBDIR");

    HostEntryFacts full;
    full.is_directory = false;
    full.owner_writable = false;
    full.size = 0x1'2345'6789ULL;
    full.modified = 1'700'000'000;
    full.stored = 0x26U;
    entries.set_facts(0, full, EntryDetail::full);
    HostEntryFacts stored;
    stored.is_directory = true;
    entries.set_facts(1, stored, EntryDetail::stored_attribute);

    HostEntryFacts read;
    ASSERT_TRUE(entries.facts_of(0, read));
    EXPECT_EQ(read.is_directory, false);
    EXPECT_EQ(read.owner_writable, false);
    EXPECT_EQ(read.size, full.size);
    EXPECT_EQ(read.modified, full.modified);
    EXPECT_EQ(read.stored, full.stored);
    ASSERT_TRUE(entries.facts_of(1, read));
    EXPECT_EQ(read.is_directory, true);
    EXPECT_EQ(read.size, 0U);
    EXPECT_EQ(read.modified, 0);
    EXPECT_FALSE(read.stored.has_value());
    EXPECT_FALSE(entries.facts_of(2, read));  // never read
    // A stored attribute alone takes the kind from the listing.
    entries.set_stored(3, 0x02U);
    ASSERT_TRUE(entries.facts_of(3, read));
    EXPECT_FALSE(read.is_directory);
    EXPECT_TRUE(read.owner_writable);
    EXPECT_EQ(read.stored, 0x02U);
    // Of a stored value only the attribute's bits are kept, beside a DOS name of any length.
    entries.set_dos_name(3, "ABCDEFGH.IJK");
    entries.set_stored(3, 0x28B7U);
    ASSERT_TRUE(entries.facts_of(3, read));
    EXPECT_EQ(read.stored, 0x27U);
    EXPECT_EQ(entries.dos_name(3), "ABCDEFGH.IJK");
    entries.set_dos_name(3, "X");
    ASSERT_TRUE(entries.facts_of(3, read));
    EXPECT_EQ(read.stored, 0x27U);
    entries.set_stored(1, std::nullopt);
    ASSERT_TRUE(entries.facts_of(1, read));
    EXPECT_TRUE(read.is_directory);
    EXPECT_FALSE(read.stored.has_value());

    const DirectoryEntry entry = entries.entry(0);
    EXPECT_EQ(entry.host_name, "quarterly report 1.markdown");
    EXPECT_EQ(entry.dos_name, "QUARTE~1.MAR");
    EXPECT_FALSE(entry.is_directory);
    EXPECT_FALSE(entry.is_link);
    ASSERT_TRUE(entry.facts.has_value());
    EXPECT_EQ(entry.facts->size, full.size);

    // Replaced: the new entry's name and kind, none of the old facts.
    entries.replace(0, DirectoryEntry{"NEW.TXT", "NEW.TXT", false, true, std::nullopt});
    const DirectoryEntry replaced = entries.entry(0);
    EXPECT_EQ(replaced.host_name, "NEW.TXT");
    EXPECT_EQ(replaced.dos_name, "NEW.TXT");
    EXPECT_TRUE(replaced.is_link);
    EXPECT_FALSE(replaced.facts.has_value());
    // Cleared: no DOS name and no facts left.
    entries.clear(1);
    entries.clear(3);
    EXPECT_TRUE(entries.dot_name(3));  // still the host name's
    EXPECT_TRUE(entries.dos_name(1).empty());
    EXPECT_FALSE(entries.facts_of(1, read));
    EXPECT_EQ(entries.entry(2).host_name, "link");
}

}  // namespace
}  // namespace ondrel::platform
