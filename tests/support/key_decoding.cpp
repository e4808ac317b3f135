// Decoding byte strings into keys for the key decoder's tests.
#include "support/key_decoding.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace ondrel::testing {

using platform::Key;
using platform::terminal::decode_key;
using platform::terminal::DecodeStatus;
using platform::terminal::DecodeStep;

Keys decode_all(std::string_view bytes) {
    Keys keys;
    std::string pending(bytes);
    while (!pending.empty()) {
        // Asks first as if more bytes could follow, and settles the input only when the decoder
        // wants more. An ESC at the end, for example, may be a key or the start of a sequence.
        DecodeStep step = decode_key(pending, false);
        if (step.status == DecodeStatus::need_more) {
            step = decode_key(pending, true);
        }
        EXPECT_NE(step.status, DecodeStatus::need_more);
        EXPECT_GT(step.length, 0U);
        // Without this a step that consumes nothing would repeat forever.
        if (step.length == 0) {
            break;
        }
        if (step.status == DecodeStatus::key) {
            keys.push_back(step.key);
        }
        pending.erase(0, step.length);
    }
    return keys;
}

// Bytes gather in pending, and drain takes out whatever can be decoded after each one. An
// incomplete sequence stays there for the next byte; only the last drain settles it.
Keys decode_byte_by_byte(std::string_view bytes) {
    Keys keys;
    std::string pending;
    auto drain = [&](bool settled) {
        for (;;) {
            DecodeStep step = decode_key(pending, settled);
            if (step.status == DecodeStatus::need_more || pending.empty()) {
                return;
            }
            if (step.status == DecodeStatus::key) {
                keys.push_back(step.key);
            }
            // Bytes are removed even when the step gave no key, so input that stands for none is
            // skipped.
            pending.erase(0, step.length);
        }
    };
    for (char byte : bytes) {
        pending.push_back(byte);
        drain(false);
    }
    drain(true);
    return keys;
}

std::string describe(const Keys& keys) {
    std::string text;
    char buffer[16];
    for (Key key : keys) {
        // Writes six characters a key: scan code 3Bh with character code 0 gives "3B:00 ".
        std::snprintf(buffer, sizeof buffer, "%02X:%02X ", key.scan, key.code);
        text += buffer;
    }
    return text;
}

void check_cases(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the texts rather than the keys, so a failure prints both lists readably.
        EXPECT_EQ(describe(decode_all(c.bytes)), describe(c.keys));
        EXPECT_EQ(describe(decode_byte_by_byte(c.bytes)), describe(c.keys)) << "split reads";
    }
}

}  // namespace ondrel::testing
