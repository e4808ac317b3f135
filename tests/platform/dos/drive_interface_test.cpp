#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/dos/drive.hpp"

namespace ondrel::platform::dos {
namespace {

TEST(FunctionRef, CallsTheCallableItWasGivenWithoutCopyingIt) {
    int calls = 0;
    auto count = [&calls](int step) {
        calls += step;
        return calls;
    };
    FunctionRef<int(int)> call = count;
    EXPECT_EQ(call(2), 2);
    EXPECT_EQ(call(3), 5);
    EXPECT_EQ(calls, 5);
}

TEST(FunctionRef, PassesADecisionThroughAsItAnswers) {
    auto refuse_read_only = [](const EntryNow& now) -> DosStatus {
        return now.attribute.is_read_only() ? DosStatus(DosError::access_denied) : DosStatus();
    };
    EntryDecision decide = refuse_read_only;
    EntryNow plain;
    EntryNow read_only;
    read_only.attribute = DosAttribute(DosAttribute::read_only);
    EXPECT_TRUE(decide(plain).ok());
    EXPECT_EQ(decide(read_only).error(), DosError::access_denied);
}

TEST(FoundEntry, KeepsAWholeDosNameAndItsFacts) {
    const FindEntry entry{"LONGNAME.TXT", DosAttribute(DosAttribute::archive), 123456, 0x1234,
                          0x5678};
    const FoundEntry found(entry);
    EXPECT_EQ(found.name(), "LONGNAME.TXT");
    const FindEntry back = found.entry();
    EXPECT_EQ(back.name, entry.name);
    EXPECT_EQ(back.attribute, entry.attribute);
    EXPECT_EQ(back.size, entry.size);
    EXPECT_EQ(back.time, entry.time);
    EXPECT_EQ(back.date, entry.date);
}

TEST(FileIdentity, TellsFilesApartByVolumeAndObject) {
    std::set<FileIdentity> identities{{1, 7}, {2, 7}, {1, 8}, {1, 7}};
    EXPECT_EQ(identities.size(), 3U);
    std::map<FileIdentity, int> open_count;
    ++open_count[{1, 7}];
    ++open_count[{1, 7}];
    EXPECT_EQ((open_count[{1, 7}]), 2);
    EXPECT_EQ((open_count.count({2, 7})), 0U);
}

}  // namespace
}  // namespace ondrel::platform::dos
