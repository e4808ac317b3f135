// The text file commands. Every line is copied as one text item and one line end, so the
// target gets CR LF after every line whatever the source used, and every line written is at
// the operating system at once. The source is always opened before the target: a missing
// source or a bad name ends the program before the target is created or emptied.
#include "commands/text_files.hpp"

#include "runtime/channels.hpp"
#include "runtime/console.hpp"

namespace ondrel::commands {

namespace {

using runtime::CallSite;
using runtime::ChannelMode;
using runtime::ChannelNumber;
using runtime::Place;
using runtime::Text;

// Each command works on fixed channels and closes them before it returns, so the next command
// finds them free. "duplicate" and "copy" share 6 and 7 because they run the same code.
constexpr ChannelNumber list_channel = 1;
constexpr ChannelNumber print_source = 2;
constexpr ChannelNumber print_target = 3;
constexpr ChannelNumber move_source = 4;
constexpr ChannelNumber move_target = 5;
constexpr ChannelNumber copy_source = 6;
constexpr ChannelNumber copy_target = 7;

// Pause counts must stay below 16,777,216 (2 to the 24th). From there on, adding 1 to a
// single-precision counter no longer changes it, and busy_pause would never end.
constexpr float list_pause_count = 999999.0F;
constexpr float copy_pause_count = 9000.0F;

// The places of one command's copy loop.
struct CopyPlaces {
    // The loop is shared, so the caller supplies its own places; an error inside it is then
    // reported for the command that was running.
    CallSite at_end;
    CallSite read;
    CallSite write;
    CallSite line_end;
};

void copy_lines(runtime::Channels& channels, ChannelNumber source, ChannelNumber target,
                const CopyPlaces& places) {
    // The end is tested before each read, so an empty source is never read and leaves the target
    // empty.
    while (runtime::channel_at_end(channels, source, places.at_end) == 0) {
        Text line = runtime::read_line(channels, source, places.read);
        runtime::write_text(channels, target, line, places.write);
        runtime::write_line_end(channels, target, places.line_end);
    }
}

// The places of "duplicate" or "copy".
struct NewNamePlaces {
    // Designated initializers must follow the declaration order, so a field moved here has to move
    // in both tables below as well.
    SplitPlaces split;
    CallSite open_source;
    CallSite open_target;
    CopyPlaces lines;
    CallSite close_target;
    CallSite close_source;
};

constexpr NewNamePlaces duplicate_places{
    .split = {Place::duplicate_finding_blank, Place::duplicate_source_name,
              Place::duplicate_target_name},
    .open_source = Place::duplicate_open_source,
    .open_target = Place::duplicate_open_target,
    .lines = {Place::duplicate_at_end, Place::duplicate_read, Place::duplicate_write,
              Place::duplicate_line_end},
    .close_target = Place::duplicate_close_target,
    .close_source = Place::duplicate_close_source,
};

constexpr NewNamePlaces copy_places{
    .split = {Place::copy_finding_blank, Place::copy_source_name, Place::copy_target_name},
    .open_source = Place::copy_open_source,
    .open_target = Place::copy_open_target,
    .lines = {Place::copy_at_end, Place::copy_read, Place::copy_write, Place::copy_line_end},
    .close_target = Place::copy_close_target,
    .close_source = Place::copy_close_source,
};

void write_message(shell::Shell& shell, const char* message) {
    runtime::console_write_text(shell.runtime.console, message);
    runtime::console_line_end(shell.runtime.console);
}

// "duplicate" and "copy": both names split, both files open before the message.
void copy_to_new_name(shell::Shell& shell, const Text& argument, const char* message,
                      float pause_count, const NewNamePlaces& places) {
    runtime::Channels& channels = shell.runtime.channels;
    // The names are kept in the shell state and remain there after the command. Without a space
    // the target name is empty, and the second open refuses it.
    split_source_target(shell.state, argument, places.split);
    runtime::open_channel(channels, shell.state.source_name, copy_source, ChannelMode::Read,
                          places.open_source);
    runtime::open_channel(channels, shell.state.target_name, copy_target, ChannelMode::Write,
                          places.open_target);
    write_message(shell, message);
    copy_lines(channels, copy_source, copy_target, places.lines);
    runtime::close_channel(channels, copy_target, places.close_target);
    runtime::close_channel(channels, copy_source, places.close_source);
    // Both files are closed by now, so the pause only delays the closing message.
    busy_pause(pause_count);
    write_message(shell, "Done.");
}

}  // namespace

// Makes one step for each whole number from 1 up to count: 9000 gives 9,000 steps, and 0 gives
// none because the counter already starts above it.
void busy_pause(float count) {
    // The counter lives in memory so that every step is made: the pause is the work.
    volatile float counter = 1.0F;
    while (counter <= count) {
        counter = counter + 1.0F;
    }
}

// Splits at the first space, with columns counted from 1. For "a.txt b.txt" the space is at column
// 6, so the source is the first 5 characters, "a.txt", and the target starts at column 7, "b.txt".
// Further spaces stay in the target name.
bool split_source_target(shell::ShellState& state, const Text& argument,
                         const SplitPlaces& places) {
    int length = runtime::text_length(argument);
    for (int column = 1; column <= length; ++column) {
        if (runtime::substring(argument, column, 1, places.finding_blank) == " ") {
            state.source_name = runtime::left_part(argument, column - 1, places.source_name);
            state.target_name = runtime::substring_from(argument, column + 1, places.target_name);
            return true;
        }
    }
    // Both names are set on this path too, so a target left by an earlier command cannot be used
    // again. The false result tells move_file that no destination was given.
    state.source_name = argument;
    state.target_name = Text();
    return false;
}

shell::Flow list_file(shell::Shell& shell, const Text& argument) {
    runtime::Channels& channels = shell.runtime.channels;
    runtime::open_channel(channels, argument, list_channel, ChannelMode::Read, Place::list_open);
    while (runtime::channel_at_end(channels, list_channel, Place::list_at_end) == 0) {
        Text line = runtime::read_line(channels, list_channel, Place::list_read);
        // The pause comes before every line shown, 999,999 steps each time, so the time a listing
        // takes grows with its number of lines.
        busy_pause(list_pause_count);
        runtime::console_write_text(shell.runtime.console, line);
        runtime::console_line_end(shell.runtime.console);
    }
    runtime::close_channel(channels, list_channel, Place::list_close);
    return shell::Flow::next_test;
}

// The whole argument is the source name; it is not split, so a space belongs to the name.
shell::Flow print_file(shell::Shell& shell, const Text& argument) {
    runtime::Channels& channels = shell.runtime.channels;
    runtime::open_channel(channels, argument, print_source, ChannelMode::Read,
                          Place::print_open_source);
    // "LPTR:" is no device name: this is a file of that name, emptied at every "print".
    runtime::open_channel(channels, "LPTR:", print_target, ChannelMode::Write,
                          Place::print_open_target);
    copy_lines(channels, print_source, print_target,
               {Place::print_at_end, Place::print_read, Place::print_write, Place::print_line_end});
    runtime::close_channel(channels, print_target, Place::print_close_target);
    runtime::close_channel(channels, print_source, Place::print_close_source);
    return shell::Flow::next_test;
}

// Copies the source line by line into the named directory under the same name; no step here
// deletes the source.
shell::Flow move_file(shell::Shell& shell, const Text& argument) {
    runtime::Channels& channels = shell.runtime.channels;
    bool has_target = split_source_target(
        shell.state, argument,
        {Place::move_finding_blank, Place::move_source_name, Place::move_directory_name});
    // These refer to the shell state rather than copying it, so the state's names must not change
    // before the target is built.
    const Text& source = shell.state.source_name;
    const Text& directory = shell.state.target_name;
    runtime::open_channel(channels, source, move_source, ChannelMode::Read,
                          Place::move_open_source);
    // Without a space there is no destination at all; the empty name is refused by the open.
    Text target;
    if (has_target) {
        // A backslash is added only where the directory lacks one: "a.txt C:\docs" gives
        // "C:\docs\a.txt", and "a.txt C:\" gives "C:\a.txt". The source name is appended as typed.
        bool ends_in_backslash =
            runtime::right_part(directory, 1, Place::move_last_character) == "\\";
        target = runtime::concatenate(
            ends_in_backslash ? directory
                              : runtime::concatenate(directory, "\\", Place::move_adding_backslash),
            source, Place::move_joining_name);
    }
    runtime::open_channel(channels, target, move_target, ChannelMode::Write,
                          Place::move_open_target);
    copy_lines(channels, move_source, move_target,
               {Place::move_at_end, Place::move_read, Place::move_write, Place::move_line_end});
    runtime::close_channel(channels, move_target, Place::move_close_target);
    runtime::close_channel(channels, move_source, Place::move_close_source);
    return shell::Flow::next_test;
}

shell::Flow duplicate_file(shell::Shell& shell, const Text& argument) {
    // A count of 0 makes no pause steps, so "Done." follows as soon as the files are closed.
    copy_to_new_name(shell, argument, "Duplicating...", 0.0F, duplicate_places);
    return shell::Flow::next_test;
}

shell::Flow copy_file(shell::Shell& shell, const Text& argument) {
    // Apart from the message, the pause and the places reported in errors, this is the same work
    // as duplicate_file.
    copy_to_new_name(shell, argument, "Copying...", copy_pause_count, copy_places);
    return shell::Flow::next_test;
}

}  // namespace ondrel::commands
