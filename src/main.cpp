// ondrel: read the command line, then start the shell on the host machine.
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "platform/host/host_machine.hpp"
#include "platform/host/start_settings.hpp"

int main(int argc, char** argv) {
    using ondrel::app::StartRequest;
    std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    StartRequest request = ondrel::app::parse_command_line(words);
    switch (request.action) {
        case StartRequest::Action::show_help:
            std::fputs(ondrel::app::help_text().c_str(), stdout);
            return 0;
        case StartRequest::Action::show_version:
            std::fputs(ondrel::app::version_text().c_str(), stdout);
            return 0;
        case StartRequest::Action::refuse:
            // A refused start is the one run that does not end with status 0: nothing started.
            std::fprintf(stderr, "%s\n", request.refusal.c_str());
            return 2;
        case StartRequest::Action::run:
            break;
    }
    if (auto refusal = ondrel::platform::apply_start_settings(request.settings)) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return 2;
    }
    return ondrel::platform::run_on_host();
}
