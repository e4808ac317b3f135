/*
 * Creates a search's matches on first use and leaves them owned by its FindState.
 */
#include "platform/dos/find_matches.hpp"

namespace ondrel::platform {

// Defaulted here, where FindMatches is complete, as destroying the matches requires.
FindState::FindState() = default;
FindState::~FindState() = default;
FindState::FindState(FindState&& other) noexcept = default;
FindState& FindState::operator=(FindState&& other) noexcept = default;

namespace dos {

FindMatches& FindMatches::of(FindState& state) {
    if (!state.matches_) {
        state.matches_ = std::make_unique<FindMatches>();
    }
    return *state.matches_;
}

}  // namespace dos

}  // namespace ondrel::platform
