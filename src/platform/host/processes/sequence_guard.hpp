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
// would open), carries out REP itself by drawing the last character again, and drops every
// character that is not whole and sound in UTF-8, C1 controls among them (see utf8_byte).
// Every other byte reaches the emulator unchanged and in order (a control code inside a
// sequence acts at once, as the emulator would act on it there).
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
                if (byte >= 0x80) {
                    // Bytes above 7Fh reach the emulator only as whole, sound characters.
                    pass_run(i);
                    run = i + 1;
                    utf8_byte(byte, write);
                    continue;
                }
                text_interrupts_utf8(write);
                if (byte == 0x1B) {
                    pass_run(i);
                    run = i + 1;
                    held_.assign(1, '\x1b');
                    where_ = Where::escape;
                } else {
                    note_text(byte);
                }
                continue;
            }
            if (where_ == Where::string) {
                if (byte == 0x07 || byte == 0x18 || byte == 0x1A) {
                    where_ = Where::text;  // BEL ends a string; CAN and SUB cancel it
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

    // The emulator's UTF-8 decoder keeps a character it has begun across writes, controls and
    // the text that follows; a run of text that only goes on with it draws nothing, and the
    // emulator then draws from a stale buffer (a crash), and C2 80 to C2 9F is a character of
    // width -1 to it. So a character is held here until it is whole and handed over in one
    // write. A C1 control is dropped, with the continuations that follow it; every other
    // broken form (a stray continuation, a byte that begins nothing, a character cut short, an
    // overlong form, a surrogate, a code point past U+10FFFF) is drawn as the substitute
    // U+FFFD, as a terminal draws it.
    template <typename Write>
    void utf8_byte(unsigned char byte, Write& write) {
        if ((byte & 0xC0) == 0x80) {
            if (utf8_.empty()) {
                if (!after_c1_) {
                    substitute(write);
                }
                return;
            }
            const auto lead = static_cast<unsigned char>(utf8_[0]);
            if (utf8_.size() == 1 && !second_byte_allowed(lead, byte)) {
                utf8_.clear();
                after_c1_ = lead == 0xC2 && byte <= 0x9F;
                if (!after_c1_) {
                    substitute(write);  // for the lead
                    substitute(write);  // for this byte, which goes on nothing now
                }
                return;
            }
            utf8_ += static_cast<char>(byte);
            if (utf8_.size() == utf8_length_) {
                hand_over(std::string_view(utf8_), write);
                utf8_.clear();
            }
            return;
        }
        text_interrupts_utf8(write);
        if (byte >= 0xC2 && byte <= 0xF4) {
            utf8_.assign(1, static_cast<char>(byte));
            utf8_length_ = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        } else {
            substitute(write);
        }
    }

    // A byte that is no continuation: a character begun is cut short.
    template <typename Write>
    void text_interrupts_utf8(Write& write) {
        after_c1_ = false;
        if (!utf8_.empty()) {
            utf8_.clear();
            substitute(write);
        }
    }

    template <typename Write>
    void substitute(Write& write) {
        hand_over(std::string_view("\xef\xbf\xbd"), write);
    }

    template <typename Write>
    void hand_over(std::string_view character, Write& write) {
        write(character);
        for (char part : character) {
            note_text(static_cast<unsigned char>(part));
        }
    }

    // The second byte a lead allows in a sound character (RFC 3629), C1 controls left out.
    static bool second_byte_allowed(unsigned char lead, unsigned char second) {
        switch (lead) {
            case 0xC2:
                return second >= 0xA0;  // C2 80 to C2 9F are the C1 controls
            case 0xE0:
                return second >= 0xA0;  // below: overlong
            case 0xED:
                return second <= 0x9F;  // above: surrogates
            case 0xF0:
                return second >= 0x90;  // below: overlong
            case 0xF4:
                return second <= 0x8F;  // above: past U+10FFFF
            default:
                return true;
        }
    }

    // The last character drawn, as its UTF-8 bytes.
    void note_text(unsigned char byte) {
        if (byte < 0x20 || byte == 0x7F) {
            return;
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
    std::string utf8_;  // a character begun in the text, not yet whole
    std::size_t utf8_length_ = 0;
    bool after_c1_ = false;  // a C1 control was dropped; its continuations go with it
    std::string last_;
    std::string building_;
    std::size_t building_length_ = 0;
};

}  // namespace ondrel::platform
