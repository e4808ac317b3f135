// The terminal video on a pseudo-terminal whose link drops: after each refresh (where a link
// can drop between two writes) the bytes sent so far leave every mode of the terminal as it
// was: line wrap on, the whole screen scrolling, the plain attribute, no other mode set. The
// screen goes through colours, window scrolls and its bottom-right cell first.
#include "platform/host/terminal/terminal_video.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/terminal/terminal_session.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/virtual_terminal.hpp"

namespace ondrel::platform::terminal {
namespace {

// The modes a byte stream leaves set, read from its control sequences.
class ModeTracker {
  public:
    void feed(std::string_view bytes) {
        for (char c : bytes) {
            step(static_cast<unsigned char>(c));
        }
    }
    // Anything the stream leaves otherwise than the terminal had it; empty when nothing.
    std::string changed() const {
        std::string what;
        if (!wrap_) {
            what += "line wrap off; ";
        }
        if (region_) {
            what += "a scrolling region; ";
        }
        if (!plain_) {
            what += "an attribute; ";
        }
        if (!cursor_shown_) {
            what += "the cursor hidden; ";
        }
        for (const std::string& mode : others_) {
            what += "mode " + mode + "; ";
        }
        return what;
    }

  private:
    void step(unsigned char c) {
        if (state_ == 0) {
            state_ = c == 0x1B ? 1 : 0;
            return;
        }
        if (state_ == 1) {
            sequence_.clear();
            if (c == '[') {
                state_ = 2;
                return;
            }
            if (c == '=' || c == '(' || c == ')' || c == '#' || c == '7') {
                others_.push_back(std::string("ESC ") + static_cast<char>(c));
            }
            state_ = 0;
            return;
        }
        if (c >= 0x40 && c <= 0x7E) {
            finish(static_cast<char>(c));
            state_ = 0;
            return;
        }
        sequence_ += static_cast<char>(c);
    }
    void finish(char final_byte) {
        const std::string& p = sequence_;
        if (final_byte == 'm') {
            plain_ = p.empty() || p == "0";
        } else if (final_byte == 'r') {
            region_ = !(p.empty() || p == ";");
        } else if (final_byte == 'h' || final_byte == 'l') {
            const bool set = final_byte == 'h';
            if (p == "?7") {
                wrap_ = set;
            } else if (p == "?25") {
                cursor_shown_ = set;
            } else if (set) {
                others_.push_back(p + "h");
            }
        }
    }

    int state_ = 0;
    std::string sequence_;
    bool wrap_ = true;
    bool region_ = false;
    bool plain_ = true;
    bool cursor_shown_ = true;
    std::vector<std::string> others_;
};

void write_text(CellGrid& grid, int row, int column, std::string_view text,
                std::uint8_t attribute) {
    for (char c : text) {
        grid.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
    }
}

TEST(TerminalVideo, ADroppedLinkLeavesTheTerminalsModesAsTheyWere) {
    testing::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.opened());
    TerminalSession session(terminal.slave(), terminal.slave());
    TerminalVideo video(session, 80, 25);
    CellGrid& grid = video.grid();
    ModeTracker modes;
    testing::VirtualTerminal emulated(25, 80);

    struct Step {
        const char* name;
        void (*change)(CellGrid& grid);
    };
    const Step steps[] = {
        {.name = "first screen", .change = [](CellGrid&) {}},
        {.name = "coloured text at the cursor",
         .change =
             [](CellGrid& grid) {
                 write_text(grid, 3, 1, "in colour", 0x1E);
                 grid.set_cursor({3, 10});
             }},
        {.name = "window scrolls",
         .change =
             [](CellGrid& grid) {
                 for (int i = 0; i < 30; ++i) {
                     grid.scroll_up(1, 24, 0x07);
                     write_text(grid, 24, 1, "scrolled " + std::to_string(i), 0x4F);
                 }
             }},
        {.name = "the bottom-right cell",
         .change =
             [](CellGrid& grid) {
                 write_text(grid, 25, 71, "status row", 0x70);
                 grid.set_cursor({24, 1});
             }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(grid);
        video.show_now();
        const std::string sent = terminal.take();
        EXPECT_FALSE(sent.empty());
        modes.feed(sent);
        emulated.feed(sent);
        EXPECT_EQ(modes.changed(), "");
    }
    EXPECT_EQ(emulated.row_text(25), std::string(70, ' ') + "status row");
    // The link drops; what the terminal is left with is what was sent.
    terminal.drop();
    write_text(grid, 10, 1, "after the drop", 0x1E);
    video.show_now();
    // The host's text goes on in its own colours, wrapping and scrolling the whole screen.
    emulated.feed("\x1b[25;70Hhost text that wraps");
    EXPECT_EQ(emulated.row_text(24), std::string(69, ' ') + "host text t");
    EXPECT_EQ(emulated.row_text(25), "hat wraps");
    EXPECT_EQ(emulated.pen(25, 1), testing::VirtualTerminal::Pen{});
    session.restore();
}

}  // namespace
}  // namespace ondrel::platform::terminal
