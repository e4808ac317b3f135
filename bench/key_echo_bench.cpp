// Bytes written to the terminal for echoing one typed key: the program runs on a
// pseudo-terminal of 80 x 25, the bench waits for the prompt and for the output to settle,
// types one key and counts what the program writes until it is quiet again.
// Goal: at most 48 bytes. Usage: bench_key_echo ONDREL_BINARY
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Reads what the program writes until it has been quiet for quiet_ms (or limit_ms passed).
std::string read_until_quiet(int fd, int quiet_ms, int limit_ms) {
    std::string bytes;
    int waited = 0;
    while (waited < limit_ms) {
        pollfd in{fd, POLLIN, 0};
        int ready = ::poll(&in, 1, quiet_ms);
        if (ready <= 0) {
            break;
        }
        char buffer[4096];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        waited += 1;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_key_echo ONDREL_BINARY\n");
        return 2;
    }
    constexpr std::size_t goal_bytes = 48;
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("ondrel-echo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        ::chdir(work.c_str());
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child < 0) {
        std::printf("key echo: no pseudo-terminal\n");
        return 1;
    }
    std::string start = read_until_quiet(master, 300, 5000);
    bool prompted = start.find('>') != std::string::npos;
    std::size_t echoed = 0;
    if (prompted) {
        [[maybe_unused]] ssize_t sent = ::write(master, "x", 1);
        std::string echo = read_until_quiet(master, 300, 5000);
        echoed = echo.size();
        [[maybe_unused]] ssize_t ended = ::write(master,
                                                 "\x7f"
                                                 "exit\r",
                                                 6);
        read_until_quiet(master, 300, 5000);
    }
    ::kill(child, SIGTERM);  // only if it is still there; it is our own child
    ::waitpid(child, nullptr, 0);
    ::close(master);
    std::filesystem::remove_all(work);
    if (!prompted || echoed == 0) {
        std::printf("key echo: no prompt or no echo seen\n");
        return 1;
    }
    bool ok = echoed <= goal_bytes;
    std::printf("bytes written to the terminal to echo one typed key: %zu (goal <= %zu) %s\n",
                echoed, goal_bytes, ok ? "ok" : "TOO MANY");
    return ok ? 0 : 1;
}
