// "do" opens the script on channel 8 and hands its first line to the lower-casing step; the
// prompt cycle takes each further line after the pass of the one before and closes channel 8
// after the last. A script line that is itself a "do" finds channel 8 open (error 55).
#include "commands/script_channel.hpp"

#include "runtime/channels.hpp"

namespace ondrel::commands {

using runtime::Place;

shell::Flow run_script(shell::Shell& shell, const runtime::Text& argument) {
    runtime::Channels& channels = shell.runtime.channels;
    runtime::open_channel(channels, argument, shell::script_channel, runtime::ChannelMode::Read,
                          Place::do_open);
    if (runtime::channel_at_end(channels, shell::script_channel, Place::do_first_at_end) == -1) {
        runtime::close_channel(channels, shell::script_channel, Place::do_close_empty);
        return shell::Flow::next_test;
    }
    shell.state.raw_line =
        runtime::read_line(channels, shell::script_channel, Place::do_first_read);
    shell.state.running_script = true;
    return shell::Flow::lower_casing;
}

shell::Flow open_on_free_channel(shell::Shell& shell, const runtime::Text& argument) {
    runtime::Channels& channels = shell.runtime.channels;
    runtime::open_channel(channels, argument, runtime::free_channel_number(channels),
                          runtime::ChannelMode::Read, Place::fopen_open);
    return shell::Flow::next_test;
}

}  // namespace ondrel::commands
