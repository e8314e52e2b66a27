// The ends of a run that the program does not choose, in the SDL back end (sdl_state.h): the
// user closes the window, a signal asks the program to end, another client destroys the window,
// or the connection to the display breaks (x11_watch.h). Each ends the run through the close
// handler, as the quit line does.
#include "sdl_state.h"
#include "ui/platform.h"
#include "x11_watch.h"

#include <csignal>
#include <cstdlib>

namespace rovan {
namespace sdl {
namespace {

void (*closeHandler)() = nullptr;

// SDL turns SIGINT and SIGTERM into a close of the window, which ends the run as the quit line
// does (rovan.cfg is written). A hangup, when the terminal the editor was started from goes
// away, ends the run the same way. A hangup that was ignored when the program started (nohup)
// stays ignored.
[[maybe_unused]] void forwardHangup(int) {
    std::raise(SIGTERM);
}

} // namespace

// The user closed the window: the close handler ends the program, or we do.
[[noreturn]] void endByClose() {
    if (closeHandler != nullptr) {
        closeHandler();
    }
    platformLeaveGraphics();
    std::exit(0);
}

void forwardHangups() {
#ifdef SIGHUP
    struct sigaction current {};
    if (::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        std::signal(SIGHUP, forwardHangup);
    }
#endif
}

// Another client destroyed the window: the run ends as when the user closes it.
void endIfWindowLost() {
    if (x11WindowLost()) {
        endByClose();
    }
}

// The connection to the display broke (x11_watch.h): the run ends as when the user closes the
// window, without a further word to the display.
void endByDisplayLoss() {
    screen.displayLost = true;
    endByClose();
}

} // namespace sdl

using namespace sdl;

void platformSetCloseHandler(void (*handler)()) {
    closeHandler = handler;
}

} // namespace rovan
