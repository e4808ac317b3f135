// The floor of a text copy, for copy_bench: copies a text file the way the channel design must,
// with nothing saved. Each 128-byte block is read after an explicit positioning; a line ends
// at CR (with an LF right after it skipped) and the text ends at Ctrl-Z; every line is written
// as two writes, the line and then CR LF. Usage: floor_copy SOURCE TARGET
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct Reader {
    int fd = -1;
    off_t offset = 0;
    unsigned char buffer[128] = {};
    ssize_t valid = 0;
    ssize_t index = 0;

    // The next byte without taking it; -1 at the end of the data.
    int peek() {
        if (index >= valid) {
            offset += valid;
            lseek(fd, offset, SEEK_SET);
            valid = read(fd, buffer, sizeof buffer);
            if (valid < 0)
                valid = 0;
            index = 0;
        }
        return index < valid ? buffer[index] : -1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::puts("floor copier for copy_bench (usage: SOURCE TARGET); nothing to measure alone");
        return 0;
    }
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("open");
        return 1;
    }
    Reader reader;
    reader.fd = in;
    std::string line;
    for (;;) {
        int next = reader.peek();
        if (next < 0 || next == 0x1A)
            break;
        line.clear();
        for (;;) {
            int byte = reader.peek();
            if (byte < 0 || byte == 0x1A)
                break;
            ++reader.index;
            if (byte == '\r') {
                if (reader.peek() == '\n')
                    ++reader.index;
                break;
            }
            line.push_back(static_cast<char>(byte));
        }
        if (!line.empty() && write(out, line.data(), line.size()) < 0)
            return 1;
        if (write(out, "\r\n", 2) < 0)
            return 1;
    }
    close(in);
    close(out);
    return 0;
}
