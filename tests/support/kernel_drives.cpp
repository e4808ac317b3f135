/*
 * Holds the one list of drive kinds, built on the first call; later calls return a reference to
 * the same list.
 */
#include "support/kernel_drives.hpp"

namespace ondrel::testing {

const std::vector<DriveKind>& drive_kinds() {
    static const std::vector<DriveKind> kinds = {
        {"HostDirectory", make_host_kernel_drive},
        {"FatTwelveImage", make_fat12_kernel_drive},
        {"FatSixteenImage", make_fat16_kernel_drive},
        {"FatThirtyTwoImage", make_fat32_kernel_drive},
    };
    return kinds;
}

}  // namespace ondrel::testing
