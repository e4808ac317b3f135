// The BIOS teletype (INT 10h function 0Eh) on the screen grid, and the DOS console output
// that reaches it (INT 21h character output, writes to CON). Rows and columns are the grid's,
// counted from 1. The teletype interprets BEL, BS, LF and CR; every other code is drawn as its
// glyph in the cell's own attribute. Moving below the last row scrolls the whole screen.
#pragma once

#include <cstdint>

namespace ondrel::platform {

class Video;

// One character through INT 10h 0Eh at the hardware cursor.
void teletype_output(Video& video, std::uint8_t code);

// DOS console output: TAB becomes spaces up to the next multiple of 8 of DOS's own column
// counter (printable codes +1, BS -1, CR back to 0, LF leaves it); everything goes on to the
// teletype.
class DosConsoleOutput {
  public:
    explicit DosConsoleOutput(Video* video) : video_(video) {}

    void write(std::uint8_t code);
    int column() const { return column_; }

  private:
    Video* video_;
    int column_ = 0;
};

}  // namespace ondrel::platform
