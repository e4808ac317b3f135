// Running the command interpreter named by "COMSPEC" with one command (or interactively), in
// the current directory, and going on from where the child left the cursor: what it wrote
// stays on the screen, and the console never writes on the last row, so a child that ended
// there moves the screen up a row first.
#include "runtime/command_interpreter.hpp"

#include "platform/dos_file_system.hpp"
#include "platform/environment.hpp"
#include "platform/machine.hpp"
#include "platform/process.hpp"
#include "platform/video.hpp"
#include "runtime/error_table.hpp"
#include "runtime/machine_parts.hpp"
#include "runtime/runtime.hpp"

namespace ondrel::runtime {

namespace {

constexpr char variable_name[] = "COMSPEC";

// The console's text window ends above the last row. A child may leave the cursor on that
// row; the whole screen then moves up, the way the child's own terminal would have scrolled,
// so the shell goes on below what the child wrote.
void keep_cursor_in_window(Console& console) {
    platform::CellGrid& grid = console_video(console).grid();
    platform::Position at = grid.cursor();
    if (at.row >= grid.height()) {
        grid.scroll_up(1, grid.height(), console.attribute());
        grid.set_cursor({grid.height() - 1, at.column});
    }
}

}  // namespace

std::optional<std::string> command_interpreter_path(const std::vector<std::string>& strings) {
    const std::string name = variable_name;
    for (const std::string& entry : strings) {
        if (entry.compare(0, name.size(), name) != 0) {
            continue;
        }
        if (entry.size() == name.size()) {
            return std::string();
        }
        const char next = entry[name.size()];
        if (next != '=' && next != ' ') {
            continue;
        }
        std::size_t start = entry.find_first_not_of(' ', name.size() + 1);
        return start == std::string::npos ? std::string() : entry.substr(start);
    }
    return std::nullopt;
}

Text command_tail_text(const Text& command) {
    if (command.empty()) {
        return {};
    }
    return "/C " + command.substr(0, static_cast<std::size_t>(interpreter_command_limit));
}

void run_command_interpreter(Runtime& runtime, const Text& command, const CallSite& where) {
    platform::Machine& machine = machine_parts(runtime);
    std::optional<std::string> program;
    if (machine.environment != nullptr) {
        program = command_interpreter_path(machine.environment->strings());
    }
    if (!program) {
        raise_error(RuntimeError::illegal_function_call, where);
    }
    if (machine.launcher == nullptr || machine.dos == nullptr) {
        // A machine that cannot start programs answers as DOS does when exec is refused.
        raise_dos_error(platform::DosError::access_denied, where);
    }
    const platform::CommandTail tail(command_tail_text(command));
    // The child starts at the console's cursor; a pending scroll is made first so that it does
    // not write over the last cell of the row.
    console_end_pending_scroll(runtime.console);
    console_sync_hardware_cursor(runtime.console);
    platform::DosStatus status = machine.launcher->exec(*program, tail, *machine.environment);
    if (!status) {
        raise_dos_error(status.error(), where);
    }
    keep_cursor_in_window(runtime.console);
    console_adopt_hardware_cursor(runtime.console);
    console_video(runtime.console).changed();
}

}  // namespace ondrel::runtime
