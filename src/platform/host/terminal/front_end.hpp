// The front end of the run: the user's terminal when standard input and standard output are
// both terminals, else the headless front end (keys from standard input, transcript on
// standard output). It owns the video and keyboard parts and hands the terminal back.
#pragma once

#include <memory>
#include <string>

#include "platform/host/processes/child_keys.hpp"
#include "platform/keyboard.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    virtual Video& video() = 0;
    virtual Keyboard& keyboard() = 0;
    // The user's terminal, read and drawn by us (a child program then reads the keys itself).
    virtual bool interactive() const = 0;
    // The last screen shown (or written to the transcript) and the terminal handed back.
    // Idempotent; also done on destruction.
    virtual void finish() = 0;
    // The keys for a child program on the user's terminal; null where the front end gives a
    // child no keys (headless).
    virtual ChildKeys* child_keys() { return nullptr; }
};

// Standard input and output (fd 0 and 1) decide which front end is built. A terminal that
// cannot take the screen (TERM=dumb, no cursor addressing) ends the program here with a
// message on standard error and exit status 2, before anything is sent to it. A
// transcript_path that is not empty (--transcript) receives the transcript of the headless
// front end as the run goes, whichever front end runs; a file that cannot be written refuses
// the start the same way.
std::unique_ptr<FrontEnd> make_front_end(int width, int height,
                                         const std::string& transcript_path = {});

}  // namespace ondrel::platform::terminal
