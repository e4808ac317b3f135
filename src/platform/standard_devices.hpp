// The DOS character devices behind the reserved names, as the DOS file services reach them:
// CON writes through DOS's console output (TAB expansion, then the BIOS teletype) and reads
// keys one at a time without echo; NUL takes everything and gives nothing; PRN is LPT1 and
// AUX is COM1; LPTn and COMn go to the ports' bindings.
//
// A port failure answers as DOS does once the critical-error handler has failed the call:
// out of paper is code 28, a port that is not ready (printer time-out, serial time-out) 21,
// and any other port fault 31 (general failure).
#pragma once

#include "platform/bios_teletype.hpp"
#include "platform/device_backend.hpp"

namespace ondrel::platform {

class Video;
class Keyboard;
class Ports;

class StandardDevices : public DeviceBackend {
  public:
    // Without a keyboard, CON has no input.
    StandardDevices(Video& video, Ports& ports, Keyboard* keyboard = nullptr);

    DosResult<std::uint16_t> device_write(DosDevice device,
                                          std::span<const std::uint8_t> bytes) override;
    DosResult<std::uint16_t> device_read(DosDevice device, std::span<std::uint8_t> buffer) override;
    bool device_input_available(DosDevice device) override;

  private:
    Ports& ports_;
    Keyboard* keyboard_;
    DosConsoleOutput console_output_;
};

}  // namespace ondrel::platform
