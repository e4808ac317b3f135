// What the child's bytes may carry to the terminal emulator, and what is carried out in its
// place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace ondrel::platform {

// libvterm up to 0.1.4 has three faults that any child can reach by what it prints: a control
// sequence (CSI) with more than 16 arguments writes past the emulator's argument array; REP
// (CSI n b, repeat the last character) loops for ever when the emulator holds no last
// character (nothing drawn yet, or a combining mark drawn after a cursor move); and a C1
// control written in UTF-8 (C2 80 to C2 9F) is drawn as a character of width -1, which moves
// the cursor left, off the screen at its first column. The guard follows the child's bytes
// across writes and holds each CSI back until its final byte: it keeps the first 15
// separators of a sequence (a further ";" or ":" is dropped with the digits of the argument it
// would open), carries out REP itself by drawing the last character again, and drops the
// second byte of a C1 control in UTF-8 (the emulator then shows the substitute for the broken
// character). Every other byte reaches the emulator unchanged and in order (a control code
// inside a sequence acts at once, as the emulator would act on it there).
class SequenceGuard {
  public:
    static constexpr int separators_kept = 15;
    static constexpr std::size_t digits_kept = 16;  // per argument; more say nothing more
    static constexpr std::size_t intermediates_kept = 8;

    // write(bytes) takes what the emulator may see; repeat(character, count) a REP.
    template <typename Write, typename Repeat>
    void filter(std::string_view bytes, Write&& write, Repeat&& repeat) {
        std::size_t run = 0;  // bytes[run..i) pass unchanged
        auto pass_run = [&](std::size_t end) {
            if (end > run) {
                write(bytes.substr(run, end - run));
            }
            run = end;
        };
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (where_ == Where::text) {
                if (byte == 0x1B) {
                    pass_run(i);
                    run = i + 1;
                    held_.assign(1, '\x1b');
                    where_ = Where::escape;
                } else if (after_c2_ && byte >= 0x80 && byte <= 0x9F) {
                    // The rest of a C1 control in UTF-8 is dropped; the emulator still holds
                    // the C2, so every such byte that follows is dropped too.
                    pass_run(i);
                    run = i + 1;
                    building_.clear();
                } else {
                    note_text(byte);
                }
                continue;
            }
            if (where_ == Where::string) {
                if (byte == 0x07) {
                    where_ = Where::text;
                } else if (byte == 0x1B) {
                    pass_run(i);
                    run = i + 1;
                    held_.assign(1, '\x1b');
                    where_ = Where::escape;
                }
                continue;
            }
            // An escape or a control sequence is held; run starts after it.
            run = i + 1;
            if (where_ == Where::escape) {
                escape_byte(byte, write);
            } else {
                sequence_byte(byte, write, repeat);
            }
        }
        pass_run(bytes.size());
    }

  private:
    enum class Where : unsigned char { text, escape, sequence, string };

    // The last character drawn, as its UTF-8 bytes.
    void note_text(unsigned char byte) {
        if (byte < 0x20 || byte == 0x7F) {
            return;
        }
        // The emulator's UTF-8 decoder keeps a C2 waiting across the ASCII characters and
        // controls that follow it (C2, "d", CR, 80 is still a C1 control to it), and across
        // FEh and FFh, which begin nothing: only a continuation or a lead byte ends the wait.
        if (byte >= 0x80 && byte <= 0xFD) {
            after_c2_ = byte == 0xC2;
        }
        if ((byte & 0xC0) == 0x80) {
            if (!building_.empty()) {
                building_ += static_cast<char>(byte);
                if (building_.size() == building_length_) {
                    last_ = building_;
                    building_.clear();
                }
            }
            return;
        }
        building_.assign(1, static_cast<char>(byte));
        building_length_ = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (building_length_ == 1) {
            last_ = building_;
            building_.clear();
        }
    }

    // After ESC, as libvterm 0.1.4 reads it: intermediates (20h-2Fh) are kept and bytes it
    // ignores (7Fh and above) change nothing; "[" opens a control sequence, whatever came
    // before it; "]" and "P" open a string; any other final byte ends the escape. The escape
    // is held whole until then, so that a REP it turns out to be never reaches the emulator.
    template <typename Write>
    void escape_byte(unsigned char byte, Write& write) {
        if (byte >= 0x7F) {
            return;  // ignored by the emulator in an escape
        }
        if (byte >= 0x20 && byte <= 0x2F) {
            if (held_.size() < intermediates_kept + 1) {
                held_ += static_cast<char>(byte);
            }
            return;
        }
        if (byte == '[') {
            held_ += '[';
            where_ = Where::sequence;
            separators_ = 0;
            digits_ = 0;
            count_ = 0;
            skipping_ = false;
            plain_ = true;
            return;
        }
        if (byte == 0x1B) {
            write(std::string_view(held_));  // cut short by a new escape
            held_.assign(1, '\x1b');
            return;
        }
        if (byte < 0x20 && byte != 0x18 && byte != 0x1A) {
            const char code = static_cast<char>(byte);
            write(std::string_view(&code, 1));  // a control code acts at once
            return;
        }
        held_ += static_cast<char>(byte);
        write(std::string_view(held_));
        held_.clear();
        where_ = byte == ']' || byte == 'P' ? Where::string : Where::text;
    }

    template <typename Write, typename Repeat>
    void sequence_byte(unsigned char byte, Write& write, Repeat& repeat) {
        if (byte >= '0' && byte <= '9') {
            if (!skipping_ && digits_ < digits_kept) {
                held_ += static_cast<char>(byte);
                ++digits_;
                if (separators_ == 0) {
                    count_ = std::min(count_ * 10 + (byte - '0'), 0xFFFF);
                }
            }
        } else if (byte == ';' || byte == ':') {
            skipping_ = ++separators_ > separators_kept;
            if (!skipping_) {
                held_ += static_cast<char>(byte);
                digits_ = 0;
            }
        } else if (byte >= 0x3C && byte <= 0x3F) {
            plain_ = false;  // a leader ("?", ">", ...): a private sequence, never a REP
            held_ += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte <= 0x2F) {
            plain_ = false;  // an intermediate: never a REP either
            held_ += static_cast<char>(byte);
        } else if (byte >= 0x40 && byte <= 0x7E) {
            where_ = Where::text;
            if (byte == 'b' && plain_) {
                // The emulator may still be inside what came before the REP (a sequence or a
                // string cut short by the ESC that opened it, which it never gets): CAN puts it
                // back to text, as the guard is, and does nothing there.
                write(std::string_view("\x18", 1));
                repeat(std::string_view(last_), count_ == 0 ? 1 : count_);
            } else {
                held_ += static_cast<char>(byte);
                write(std::string_view(held_));
            }
            held_.clear();
        } else if (byte == 0x1B) {
            write(std::string_view(held_));  // cut short by a new escape
            held_.assign(1, '\x1b');
            where_ = Where::escape;
        } else if (byte == 0x18 || byte == 0x1A || byte >= 0x80) {
            // CAN and SUB cancel the sequence; so does a byte above 7Fh, which is dropped for a
            // CAN: it could end a C1 control in UTF-8 begun before the sequence.
            held_ += byte >= 0x80 ? '\x18' : static_cast<char>(byte);
            write(std::string_view(held_));
            held_.clear();
            where_ = Where::text;
        } else {
            const char code = static_cast<char>(byte);
            write(std::string_view(&code, 1));  // a control code acts at once
        }
        if (!plain_ && held_.size() > 64) {
            // A sequence that cannot be a REP need not be held whole; its separators are
            // still counted.
            write(std::string_view(held_));
            held_.clear();
        }
    }

    Where where_ = Where::text;
    std::string held_;
    int separators_ = 0;
    std::size_t digits_ = 0;
    int count_ = 0;
    bool skipping_ = false;
    bool plain_ = true;
    bool after_c2_ = false;  // the last text byte opened a code point below U+0100
    std::string last_;
    std::string building_;
    std::size_t building_length_ = 0;
};

}  // namespace ondrel::platform
