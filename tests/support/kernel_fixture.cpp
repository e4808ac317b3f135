/*
 * Writes test files through the DOS services' create, write and close, stopping at the first step
 * that fails.
 */
#include "support/kernel_fixture.hpp"

namespace ondrel::testing {

// A view only: the string must outlive it, unchanged.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void KernelRules::put_file(const std::string& path, const std::string& contents,
                           std::uint8_t attribute) {
    platform::DosResult<platform::Handle> handle =
        dos().create(path, platform::DosAttribute(attribute));
    ASSERT_TRUE(handle) << path << ": " << static_cast<int>(handle.error());
    if (!contents.empty()) {
        platform::DosResult<std::uint16_t> written = dos().write(*handle, bytes_of(contents));
        ASSERT_TRUE(written);
        // The count has 16 bits, so contents beyond 65535 bytes cannot pass.
        ASSERT_EQ(*written, contents.size());
    }
    ASSERT_TRUE(dos().close(*handle));
}

}  // namespace ondrel::testing
