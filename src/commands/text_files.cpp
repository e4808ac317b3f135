// The text file commands. Every line is copied as one text item and one line end, so the
// target gets CR LF after every line whatever the source used, and every line written is at
// the operating system at once. The source is always opened before the target: a missing
// source or a bad name ends the program before the target is created or emptied.
#include "commands/text_files.hpp"

#include "runtime/channels.hpp"
#include "runtime/console.hpp"

namespace ondrel::commands {

namespace {

using runtime::ChannelMode;
using runtime::ChannelNumber;
using runtime::Text;

constexpr ChannelNumber list_channel = 1;
constexpr ChannelNumber print_source = 2;
constexpr ChannelNumber print_target = 3;
constexpr ChannelNumber move_source = 4;
constexpr ChannelNumber move_target = 5;
constexpr ChannelNumber copy_source = 6;
constexpr ChannelNumber copy_target = 7;

constexpr float list_pause_count = 999999.0F;
constexpr float copy_pause_count = 9000.0F;

void copy_lines(runtime::Channels& channels, ChannelNumber source, ChannelNumber target) {
    while (runtime::channel_at_end(channels, source) == 0) {
        Text line = runtime::read_line(channels, source);
        runtime::write_text(channels, target, line);
        runtime::write_line_end(channels, target);
    }
}

void write_message(shell::Shell& shell, const char* message) {
    runtime::console_write_text(shell.runtime.console, message);
    runtime::console_line_end(shell.runtime.console);
}

// "duplicate" and "copy": both names split, both files open before the message.
void copy_to_new_name(shell::Shell& shell, const Text& argument, const char* message,
                      float pause_count) {
    runtime::Channels& channels = shell.runtime.channels;
    split_source_target(shell.state, argument);
    runtime::open_channel(channels, shell.state.source_name, copy_source, ChannelMode::Read);
    runtime::open_channel(channels, shell.state.target_name, copy_target, ChannelMode::Write);
    write_message(shell, message);
    copy_lines(channels, copy_source, copy_target);
    runtime::close_channel(channels, copy_target);
    runtime::close_channel(channels, copy_source);
    busy_pause(pause_count);
    write_message(shell, "Done.");
}

}  // namespace

void busy_pause(float count) {
    // The counter lives in memory so that every step is made: the pause is the work.
    volatile float counter = 1.0F;
    while (counter <= count) {
        counter = counter + 1.0F;
    }
}

bool split_source_target(shell::ShellState& state, const Text& argument) {
    int length = runtime::text_length(argument);
    for (int column = 1; column <= length; ++column) {
        if (runtime::substring(argument, column, 1) == " ") {
            state.source_name = runtime::left_part(argument, column - 1);
            state.target_name = runtime::substring_from(argument, column + 1);
            return true;
        }
    }
    state.source_name = argument;
    state.target_name = Text();
    return false;
}

shell::Flow list_file(shell::Shell& shell, const Text& argument) {
    runtime::Channels& channels = shell.runtime.channels;
    runtime::open_channel(channels, argument, list_channel, ChannelMode::Read);
    while (runtime::channel_at_end(channels, list_channel) == 0) {
        Text line = runtime::read_line(channels, list_channel);
        busy_pause(list_pause_count);
        runtime::console_write_text(shell.runtime.console, line);
        runtime::console_line_end(shell.runtime.console);
    }
    runtime::close_channel(channels, list_channel);
    return shell::Flow::next_test;
}

shell::Flow print_file(shell::Shell& shell, const Text& argument) {
    runtime::Channels& channels = shell.runtime.channels;
    runtime::open_channel(channels, argument, print_source, ChannelMode::Read);
    // "LPTR:" is no device name: this is a file of that name, emptied at every "print".
    runtime::open_channel(channels, "LPTR:", print_target, ChannelMode::Write);
    copy_lines(channels, print_source, print_target);
    runtime::close_channel(channels, print_target);
    runtime::close_channel(channels, print_source);
    return shell::Flow::next_test;
}

shell::Flow move_file(shell::Shell& shell, const Text& argument) {
    runtime::Channels& channels = shell.runtime.channels;
    bool has_target = split_source_target(shell.state, argument);
    const Text& source = shell.state.source_name;
    const Text& directory = shell.state.target_name;
    runtime::open_channel(channels, source, move_source, ChannelMode::Read);
    // Without a space there is no destination at all; the empty name is refused by the open.
    Text target;
    if (has_target) {
        bool ends_in_backslash = runtime::right_part(directory, 1) == "\\";
        target = ends_in_backslash
                     ? runtime::concatenate(directory, source)
                     : runtime::concatenate(runtime::concatenate(directory, "\\"), source);
    }
    runtime::open_channel(channels, target, move_target, ChannelMode::Write);
    copy_lines(channels, move_source, move_target);
    runtime::close_channel(channels, move_target);
    runtime::close_channel(channels, move_source);
    return shell::Flow::next_test;
}

shell::Flow duplicate_file(shell::Shell& shell, const Text& argument) {
    copy_to_new_name(shell, argument, "Duplicating...", 0.0F);
    return shell::Flow::next_test;
}

shell::Flow copy_file(shell::Shell& shell, const Text& argument) {
    copy_to_new_name(shell, argument, "Copying...", copy_pause_count);
    return shell::Flow::next_test;
}

}  // namespace ondrel::commands
