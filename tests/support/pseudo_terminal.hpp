// A pseudo-terminal for tests of the terminal front end: the program's side (slave) is the
// terminal it draws on and reads keys from; the test holds the other side (master), types
// into it, takes what was sent, and can drop the link by closing it.
#pragma once

#include <string>

namespace ondrel::testing {

class PseudoTerminal {
  public:
    explicit PseudoTerminal(int rows = 25, int columns = 80);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool opened() const { return master_ >= 0 && slave_ >= 0; }
    int slave() const { return slave_; }

    // Types bytes as the user's terminal would send them.
    void send(const std::string& bytes) const;
    // Everything the program has sent and not yet been taken (so its side never fills up).
    std::string take() const;
    // The link goes: the terminal's side is closed.
    void drop();

  private:
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace ondrel::testing
