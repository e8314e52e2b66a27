// Screenshots from the SDL back end (sdl_state.h): the frame as it stands is written to a PNG
// file (png.h), and the window's title names the file for a while.
#include "formats/png.h"
#include "sdl_state.h"
#include "ui/platform.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace rovan::sdl {
namespace {

// How long the title names a screenshot just taken.
constexpr int64_t SAVED_TITLE_US = 2'000'000;

// The title names the screenshot just taken for a while; readKeyFromWindow puts it back.
void showSavedTitle(const std::string& name, int64_t now_us) {
    const std::string title = std::string(WINDOW_TITLE) + " - saved " + name;
    SDL_SetWindowTitle(screen.window, title.c_str());
    screen.titleRestore_us = now_us + SAVED_TITLE_US;
}

} // namespace

void restoreTitleWhenDue(int64_t now_us) {
    if (now_us >= screen.titleRestore_us) {
        SDL_SetWindowTitle(screen.window, WINDOW_TITLE);
        screen.titleRestore_us = NO_DEADLINE;
    }
}

void takeScreenshot() {
    const FileResult shot = writeScreenshot(videoMemory, SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX);
    if (shot.ok()) {
        showSavedTitle(shot.path, nowMicroseconds());
    } else {
        std::fprintf(stderr, "rovan: the screenshot could not be written\n");
    }
}

} // namespace rovan::sdl
