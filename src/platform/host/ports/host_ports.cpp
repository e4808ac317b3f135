// The printer and serial ports on the host: each port's binding read from the settings, and
// every call handed to its port. See host_ports.hpp.
#include "platform/host/ports/host_ports.hpp"

#include <utility>
#include <vector>

#include "platform/environment.hpp"
#include "platform/host/ports/printer_port.hpp"
#include "platform/host/ports/serial_line.hpp"

namespace ondrel::platform {

// Maps port numbers counted from 1 onto arrays counted from 0, so port 1 is element 0; a number
// outside the range is answered before any array is indexed. Settings become a set of texts, the
// constructor turns each text into a port object, and later calls go to that object. Building the
// ports opens nothing: a destination is opened when its port is first used. Closing a printer is
// the one call that also looks at its neighbours.
struct HostPorts::State {
    std::array<PrinterPort, printer_count> printers;
    std::array<SerialLine, serial_count> serial;
};

std::unique_ptr<HostPorts> HostPorts::from_settings(const Environment& environment) {
    PortBindings bindings;
    for (int port = 1; port <= printer_count; ++port) {
        auto value = environment.value("ONDREL_LPT" + std::to_string(port));
        // An unset variable leaves the text empty, which is also how an unbound port is marked.
        if (value)
            bindings.printers[static_cast<std::size_t>(port - 1)] = *value;
    }
    for (int port = 1; port <= serial_count; ++port) {
        auto value = environment.value("ONDREL_COM" + std::to_string(port));
        if (value)
            bindings.serial[static_cast<std::size_t>(port - 1)] = *value;
    }
    return std::make_unique<HostPorts>(std::move(bindings));
}

HostPorts::HostPorts(PortBindings bindings) : state_(std::make_unique<State>()) {
    // The loops run over the bindings' arrays but index the state's, so the bindings must not hold
    // more ports than the state.
    for (std::size_t i = 0; i < bindings.printers.size(); ++i) {
        state_->printers[i] =
            PrinterPort(std::move(bindings.printers[i]), bindings.printer_timeout_ms);
    }
    for (std::size_t i = 0; i < bindings.serial.size(); ++i) {
        state_->serial[i] = SerialLine(std::move(bindings.serial[i]));
    }
}

// Ports the run did not close (its end was not reached) are closed here, so no printer
// command outlives the program either.
HostPorts::~HostPorts() {
    // The statuses are dropped, as no caller is left to take them. A port closed earlier has no
    // command any more and answers ready at once.
    for (int port = 1; port <= printer_count; ++port) {
        printer_close(port);
    }
}

PrinterStatus HostPorts::printer_send(int port, std::uint8_t byte) {
    if (port < 1 || port > printer_count)
        return {PrinterStatus::timeout};
    return state_->printers[static_cast<std::size_t>(port - 1)].send(byte);
}

PrinterStatus HostPorts::printer_status(int port) {
    if (port < 1 || port > printer_count)
        return {PrinterStatus::timeout};
    const PrinterPort& printer = state_->printers[static_cast<std::size_t>(port - 1)];
    // Nothing is opened or tried here: a bound port says ready even if its destination cannot be
    // opened, and the fault shows at the first byte sent.
    return printer.bound() ? PrinterStatus{PrinterStatus::ready}
                           : PrinterStatus{PrinterStatus::timeout};
}

PrinterStatus HostPorts::printer_close(int port) {
    // With no such port there is nothing to end, so this is no fault, unlike a send.
    if (port < 1 || port > printer_count)
        return {PrinterStatus::ready};
    // The other ports' commands go on until their own close.
    std::vector<pid_t> others;
    for (int other = 1; other <= printer_count; ++other) {
        // A port without a running command gives -1 and is skipped. With commands on ports 1 and
        // 3, closing port 1 passes on only the command of port 3.
        pid_t command = state_->printers[static_cast<std::size_t>(other - 1)].command();
        if (other != port && command > 0)
            others.push_back(command);
    }
    return state_->printers[static_cast<std::size_t>(port - 1)].close(std::move(others));
}

SerialResult HostPorts::serial_send(int port, std::uint8_t byte) {
    if (port < 1 || port > serial_count)
        return SerialResult::timeout;
    return state_->serial[static_cast<std::size_t>(port - 1)].send(byte, serial_send_timeout_ms);
}

std::uint32_t HostPorts::serial_bytes_waiting(int port) {
    if (port < 1 || port > serial_count)
        return 0;
    return state_->serial[static_cast<std::size_t>(port - 1)].waiting();
}

std::optional<std::uint8_t> HostPorts::serial_receive(int port) {
    if (port < 1 || port > serial_count)
        return std::nullopt;
    return state_->serial[static_cast<std::size_t>(port - 1)].receive();
}

}  // namespace ondrel::platform
