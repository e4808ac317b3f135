// What the DOS file services ask of the character devices behind the reserved names (NUL,
// CON, AUX, PRN, LPT1-3, COM1-4).
#pragma once

#include <cstdint>
#include <span>

#include "platform/dos_error.hpp"
#include "platform/dos_types.hpp"

namespace ondrel::platform {

// What the character devices do: the console through the BIOS teletype, the printer and serial
// ports through their bindings, NUL discarding everything.
class DeviceBackend {
  public:
    virtual ~DeviceBackend() = default;
    // Bytes taken; fewer than offered is a short write, as DOS reports it.
    virtual DosResult<std::uint16_t> device_write(DosDevice device,
                                                  std::span<const std::uint8_t> bytes) = 0;
    virtual DosResult<std::uint16_t> device_read(DosDevice device,
                                                 std::span<std::uint8_t> buffer) = 0;
    virtual bool device_input_available(DosDevice device) = 0;
};

}  // namespace ondrel::platform
