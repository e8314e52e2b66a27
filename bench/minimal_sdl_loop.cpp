// minimal_sdl_loop [--busy] [--scale N] [--seconds N]: the idle CPU benchmark's yardstick. It does
// what a frugal SDL program with ROVAN's kind of picture must do and nothing more: a 320 x 200
// window at scale 1, a frame of palette indices in which 50 stars move every hundredth of a
// second, converted through the VGA default palette into a streaming texture, presented only
// when it changed and at most once per display refresh. Between hundredths it blocks in
// SDL_WaitEventTimeout.
//
// --busy polls with SDL_PollEvent instead and never blocks, as an old DOS program polled the
// keyboard; it shows what a loop that spins a core costs.
// --scale N opens a 320N x 200N window (default 1), into which the renderer stretches the frame.
// --seconds N ends the loop after N seconds with status 0; Esc or closing the window ends it
// at any time.
//
// Any other key toggles the colour of a 40 x 40 block in the middle of the frame, which lies
// above the stars, and the frame is presented at once, without waiting for its refresh slot:
// the reference of the key-to-screen latency benchmark (key_latency.py).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "base/vga_palette.h"
#include "minimal_stars.h"
#include "ui/platform.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rovan {

namespace {

using namespace minimal;

// The block a key toggles, drawn over the stars after each step. Dark blue and yellow.
constexpr int BLOCK_X = 140;
constexpr int BLOCK_Y = 80;
constexpr int BLOCK_SIZE_PX = 40;
constexpr std::array<uint8_t, 2> BLOCK_COLOURS = {1, 14};

void drawBlock(uint8_t* frame, uint8_t colour) {
    for (int y = BLOCK_Y; y < BLOCK_Y + BLOCK_SIZE_PX; ++y) {
        std::memset(frame + static_cast<ptrdiff_t>(y) * SCREEN_WIDTH_PX + BLOCK_X, colour,
                    BLOCK_SIZE_PX);
    }
}

// Handles one event; returns false when it asks the loop to end. Sets keyPressed for a key
// other than Esc (not for the window system's repeats).
bool handleEvent(const SDL_Event& event, bool& keyPressed) {
    if (event.type == SDL_QUIT) {
        return false;
    }
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
        return false;
    }
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        keyPressed = true;
    }
    return true;
}

bool presentFrame(SDL_Renderer* renderer, SDL_Texture* texture, const uint8_t* frame) {
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch_bytes) != 0) {
        return false;
    }
    for (int y = 0; y < SCREEN_HEIGHT_PX; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                static_cast<ptrdiff_t>(y) * pitch_bytes);
        convertFrame(frame + static_cast<ptrdiff_t>(y) * SCREEN_WIDTH_PX, row, SCREEN_WIDTH_PX);
    }
    SDL_UnlockTexture(texture);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    return true;
}

int runLoop(const Options& options, SDL_Renderer* renderer, SDL_Texture* texture,
            uint64_t refresh_ms) {
    static uint8_t frame[VIDEO_MEMORY_BYTES] = {};
    Stars field{};
    startStars(field, frame);
    size_t blockColour = 0;
    drawBlock(frame, BLOCK_COLOURS[blockColour]);

    const uint64_t start_ms = SDL_GetTicks64();
    uint64_t nextStep_ms = start_ms + STEP_MS;
    uint64_t lastPresent_ms = 0;
    bool presentedOnce = false;
    bool changed = true;
    for (;;) {
        SDL_Event event{};
        bool keyPressed = false;
        if (options.busy) {
            while (SDL_PollEvent(&event)) {
                if (!handleEvent(event, keyPressed)) {
                    return 0;
                }
            }
        } else {
            const int timeout_ms =
                waitTimeout_ms(SDL_GetTicks64(), nextStep_ms, changed && presentedOnce,
                               lastPresent_ms + refresh_ms);
            bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&event, timeout_ms) != 0
                                      : SDL_PollEvent(&event) != 0;
            while (got) {
                if (!handleEvent(event, keyPressed)) {
                    return 0;
                }
                got = SDL_PollEvent(&event) != 0;
            }
        }

        const uint64_t now_ms = SDL_GetTicks64();
        if (options.duration_ms != 0 && now_ms - start_ms >= options.duration_ms) {
            return 0;
        }
        if (stepStarsDue(field, frame, nextStep_ms, now_ms)) {
            drawBlock(frame, BLOCK_COLOURS[blockColour]);
            changed = true;
        }
        if (keyPressed) {
            blockColour = 1 - blockColour;
            drawBlock(frame, BLOCK_COLOURS[blockColour]);
            changed = true;
        }
        if (changed && (!presentedOnce || keyPressed || now_ms >= lastPresent_ms + refresh_ms)) {
            if (!presentFrame(renderer, texture, frame)) {
                std::fprintf(stderr, "minimal_sdl_loop: %s\n", SDL_GetError());
                return 1;
            }
            changed = false;
            presentedOnce = true;
            lastPresent_ms = now_ms;
        }
    }
}

int runMinimalLoop(int argc, char** argv) {
    Options options{};
    if (!parseOptions(argc, argv, true, options)) {
        std::fprintf(stderr, "usage: minimal_sdl_loop [--busy] [--scale 1..8] [--seconds N]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_sdl_loop: %s\n", SDL_GetError());
        return 1;
    }
    int status = 1;
    SDL_Window* window =
        SDL_CreateWindow("minimal SDL loop", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         SCREEN_WIDTH_PX * options.scale, SCREEN_HEIGHT_PX * options.scale, 0);
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    if (window != nullptr) {
        // One 320 x 200 image per present costs least through SDL's software renderer
        // drawing into a plain shared-memory window surface; an OpenGL one, above all a
        // software OpenGL in a virtual X server, costs several times as much. The loop
        // itself keeps presents to one per display refresh.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer != nullptr) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    SCREEN_WIDTH_PX, SCREEN_HEIGHT_PX);
    }
    if (texture == nullptr) {
        std::fprintf(stderr, "minimal_sdl_loop: %s\n", SDL_GetError());
    } else {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer, &info);
        const uint64_t refresh_ms = refreshInterval_ms(window);
        std::fprintf(stderr, "minimal_sdl_loop: renderer %s, refresh %llu ms, %s\n", info.name,
                     static_cast<unsigned long long>(refresh_ms),
                     options.busy ? "busy polling" : "waiting for events");
        status = runLoop(options, renderer, texture, refresh_ms);
    }
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
    return status;
}

} // namespace

} // namespace rovan

int main(int argc, char** argv) {
    return rovan::runMinimalLoop(argc, argv);
}
