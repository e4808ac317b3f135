#include "runtime/fatal_error.hpp"

namespace ondrel::runtime {

void raise_error(RuntimeError error, const CallSite& where) {
    const std::uint8_t number = error_number(error);
    std::uint32_t location = number < 241 ? where.location() : 0;
    throw FatalError{number, location};
}

}  // namespace ondrel::runtime
