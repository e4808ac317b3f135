// ondrel: start the shell on the host machine.
#include "platform/host/host_machine.hpp"

int main() { return ondrel::platform::run_on_host(); }
