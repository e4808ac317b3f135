// The spine of the shell: start-up, the banner step, the prompt step, the lower-casing step and
// the dispatcher pass, until "exit", the end of the keyboard input or a run-time error. The one
// place where a FatalError is caught: its report is written, then the normal end follows. The
// exit status is 0 on every path.
//
// A "do" script runs line by line: its handler opens channel 8 and hands the first line to the
// lower-casing step; after each pass that ends normally (and after the banner step that an
// "execute" or "open" inside the script leads to) the next line follows, until the script is at
// its end, when channel 8 is closed and the prompt comes back.
#include "shell/prompt_cycle.hpp"

#include <new>

#include "runtime/channels.hpp"
#include "runtime/clock_text.hpp"
#include "runtime/console.hpp"
#include "runtime/line_editor.hpp"
#include "runtime/program_end.hpp"
#include "shell/banner.hpp"
#include "shell/dispatcher.hpp"
#include "shell/lower_case.hpp"
#include "shell/shell.hpp"

namespace ondrel::shell {

namespace {

enum class Step : std::uint8_t { banner, prompt, lower_casing };

Step after_pass(Shell& shell) {
    if (!shell.state.running_script) {
        return Step::prompt;
    }
    runtime::Channels& channels = shell.runtime.channels;
    if (runtime::channel_at_end(channels, script_channel, runtime::Place::do_next_at_end) == 0) {
        shell.state.raw_line =
            runtime::read_line(channels, script_channel, runtime::Place::do_next_read);
        return Step::lower_casing;
    }
    runtime::close_channel(channels, script_channel, runtime::Place::do_close_at_end);
    shell.state.running_script = false;
    return Step::prompt;
}

void write_clock_line(Shell& shell) {
    runtime::Console& console = shell.runtime.console;
    runtime::console_write_text(console, runtime::clock_time_text(shell.runtime));
    runtime::console_write_text(console, " ");
    runtime::console_write_text(console, runtime::clock_date_text(shell.runtime));
}

void run_cycle(Shell& shell) {
    Step step = Step::banner;
    for (;;) {
        switch (step) {
            case Step::banner:
                write_banner(shell.runtime.console);
                step = after_pass(shell);
                break;
            case Step::prompt:
                write_clock_line(shell);
                shell.state.raw_line = runtime::console_read_field(shell.runtime.console, ">");
                step = Step::lower_casing;
                break;
            case Step::lower_casing:
                shell.state.command_line = lower_case(shell.state.raw_line);
                switch (dispatch(shell)) {
                    case Flow::next_test:
                        step = after_pass(shell);
                        break;
                    case Flow::banner:
                        step = Step::banner;
                        break;
                    case Flow::lower_casing:
                        step = Step::lower_casing;
                        break;
                    case Flow::end:
                        return;
                }
                break;
        }
    }
}

// Runs one stage of the program; a run-time error in it is reported. True when it ran to its
// end without one.
template <typename Stage>
bool run_reporting_errors(runtime::Runtime& runtime, Stage stage) {
    try {
        try {
            stage();
            return true;
        } catch (const std::bad_alloc&) {
            // Memory the machine could not give is the run-time error for refused memory; no
            // place in the shell is known for it.
            throw runtime::FatalError{runtime::error_number(runtime::RuntimeError::out_of_memory),
                                      0};
        }
    } catch (const runtime::FatalError& error) {
        runtime::report_fatal_error(runtime.console, error);
    } catch (const runtime::InputEnded&) {
        // The keyboard input has ended for good: the program ends as "exit" does.
        return true;
    }
    return false;
}

}  // namespace

int run_shell(platform::Machine& machine) {
    runtime::Runtime runtime(machine);
    Shell shell{runtime, {}};
    run_reporting_errors(runtime, [&] {
        runtime::start_up(runtime);
        run_cycle(shell);
    });
    // A channel that cannot be closed at the end is reported like any other failure; the end
    // is not tried a second time.
    if (!run_reporting_errors(
            runtime, [&] { runtime::normal_end(runtime, runtime::Place::end_closing_channels); })) {
        runtime::console_show_now(runtime.console);
    }
    return 0;
}

}  // namespace ondrel::shell
