// "rndir" splits its argument at the first space into the shell's old_name and new_name. An
// argument without a space gives two empty names, as on the first use of the run, so the
// rename fails with "file not found": names left by an earlier line never rename anything.
#include "commands/directory_management.hpp"

#include <cmath>

#include "runtime/console.hpp"
#include "runtime/disk_services.hpp"

namespace ondrel::commands {

using runtime::Place;
using runtime::Text;

shell::Flow list_files(shell::Shell& shell, const Text&) {
    // Whatever follows the keyword has no effect: the listing always covers every name.
    runtime::list_directory(shell.runtime, Place::files_listing);
    return shell::Flow::next_test;
}

shell::Flow delete_matching_files(shell::Shell& shell, const Text& argument) {
    runtime::delete_files(shell.runtime, argument, Place::del_deleting);
    return shell::Flow::next_test;
}

shell::Flow change_to_directory(shell::Shell& shell, const Text& argument) {
    runtime::change_directory(shell.runtime, argument, Place::cd_changing);
    return shell::Flow::next_test;
}

shell::Flow exit_directory(shell::Shell& shell, const Text&) {
    runtime::change_directory(shell.runtime, "..", Place::exitdir_changing);
    return shell::Flow::next_test;
}

shell::Flow show_current_directory(shell::Shell& shell, const Text&) {
    runtime::Console& console = shell.runtime.console;
    Text directory = runtime::current_directory(shell.runtime, Text(), Place::curdir_reading);
    runtime::console_write_text(console, "Currend directory is ");
    runtime::console_write_text(console, directory);
    runtime::console_write_text(console, ".");
    runtime::console_line_end(console);
    return shell::Flow::next_test;
}

shell::Flow rename_named_file(shell::Shell& shell, const Text& argument) {
    shell.state.old_name = Text();
    shell.state.new_name = Text();
    const int length = runtime::text_length(argument);
    // The column counter is a single-precision number, turned into the nearest whole column
    // for each look at the text.
    for (float counter = 1.0F; counter <= static_cast<float>(length); counter += 1.0F) {
        const int column = static_cast<int>(std::lround(counter));
        if (runtime::texts_equal(
                runtime::substring(argument, column, 1, Place::rndir_finding_blank), " ")) {
            shell.state.old_name = runtime::left_part(argument, column - 1, Place::rndir_old_name);
            shell.state.new_name =
                runtime::substring_from(argument, column + 1, Place::rndir_new_name);
            break;
        }
    }
    runtime::rename_file(shell.runtime, shell.state.old_name, shell.state.new_name,
                         Place::rndir_renaming);
    return shell::Flow::next_test;
}

}  // namespace ondrel::commands
