// The console a child process sees: a terminal emulator (libvterm) of the screen's size whose
// picture is the screen grid itself. It is made at the child's first byte and starts from the
// grid's cells and cursor, so the child's output lands where the shell's cursor stands, and every
// cell the child changes is written back into the grid at once as a code page 437 code and
// attribute (characters the code page cannot hold show as the substitute "?"). Rows the child
// scrolls off the top of the screen, or clears with a whole-screen erase, are reported to the
// grid's RowObserver before they go. A full-screen program's alternate screen is shown while it is
// on and never reported; when the child ends, the shell's screen is put back if it left it on.
//
// Rows and columns of the grid are counted from 1; the emulator's own are counted from 0.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/processes/child_keys.hpp"
#include "platform/video.hpp"

namespace ondrel::platform {

inline constexpr std::uint8_t child_console_substitute = '?';

class ChildConsole {
  public:
    explicit ChildConsole(CellGrid& grid);
    ~ChildConsole();
    ChildConsole(const ChildConsole&) = delete;
    ChildConsole& operator=(const ChildConsole&) = delete;

    // Bytes the child wrote to its terminal.
    void write(std::string_view bytes);
    // What the terminal answers the child (cursor position reports, device attributes), in
    // order; empty when there is nothing to send.
    std::string take_answers();
    // The key modes the child has set (application cursor keys, application keypad), as the
    // emulator keeps them through every way of setting and resetting them.
    ChildKeyModes key_modes();
    // The child has ended: the grid's cursor is put where the next character would go (the
    // start of the next row after a character in the last column, the screen scrolling when
    // that is below the last row), and the cursor's visibility is what it was before.
    void finish();

  private:
    struct State;
    State& started();

    CellGrid& grid_;
    std::unique_ptr<State> state_;  // made at the first byte
};

}  // namespace ondrel::platform
