// Start-up cost of a headless run whose only line is "exit", against "dash -c exit", measured
// side by side in one run (interleaved, so both see the same machine). Prints the medians and
// their ratio (goal: at most 3x dash), and the program's peak resident size (goal: under
// 8 MiB, from the kernel's accounting of the finished child). Usage: bench_startup ONDREL_BINARY
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    long peak_kib = 0;
    bool ok = false;
};

// Runs program with its arguments, standard input from input_path, output thrown away.
Run run_once(const std::vector<std::string>& command, const std::string& input_path) {
    std::vector<char*> arguments;
    for (const std::string& part : command) {
        arguments.push_back(const_cast<char*>(part.c_str()));
    }
    arguments.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open(input_path.c_str(), O_RDONLY);
        int out = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) {
            ::_exit(126);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peak_kib = usage.ru_maxrss;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_startup ONDREL_BINARY\n");
        return 2;
    }
    constexpr int runs = 300;
    constexpr double goal_ratio = 3.0;
    constexpr double goal_peak_mib = 8.0;
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("ondrel-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    std::string input = (work / "keys").string();
    if (FILE* keys = std::fopen(input.c_str(), "w")) {
        std::fputs("exit\n", keys);
        std::fclose(keys);
    }
    std::filesystem::current_path(work);
    const std::vector<std::string> ondrel = {binary};
    const std::vector<std::string> dash = {"dash", "-c", "exit"};

    std::vector<double> ours;
    std::vector<double> theirs;
    long peak_kib = 0;
    bool failed = false;
    for (int i = 0; i < runs + 10; ++i) {
        Run a = run_once(ondrel, input);
        Run b = run_once(dash, input);
        if (!a.ok || !b.ok) {
            failed = true;
            break;
        }
        if (i >= 10) {  // the first runs warm the caches
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
        }
        peak_kib = std::max(peak_kib, a.peak_kib);
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(work);
    if (failed) {
        std::printf("startup: a run failed (is dash installed?)\n");
        return 1;
    }
    double ours_ms = median(ours) * 1000;
    double theirs_ms = median(theirs) * 1000;
    double ratio = ours_ms / theirs_ms;
    double peak_mib = static_cast<double>(peak_kib) / 1024.0;
    bool fast = ratio <= goal_ratio;
    bool small = peak_mib < goal_peak_mib;
    std::printf(
        "headless start to end with \"exit\": median %.3f ms, dash -c exit %.3f ms, "
        "ratio %.2fx (goal <= %.0fx) %s\n",
        ours_ms, theirs_ms, ratio, goal_ratio, fast ? "ok" : "SLOW");
    std::printf("peak resident size: %.2f MiB (goal < %.0f MiB) %s\n", peak_mib, goal_peak_mib,
                small ? "ok" : "TOO BIG");
    return fast && small ? 0 : 1;
}
