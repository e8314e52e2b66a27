// Where the 320 x 200 frame goes in a window: the largest whole scale factor that fits, centred
// with black borders. With 4:3 correction every frame row is 1.2 pixels tall, as on a CRT that
// showed mode 13h on a 4:3 tube; the frame then takes 320 x 240 units and the renderer
// stretches its rows with nearest-neighbour sampling.
#pragma once

namespace rovan {

inline constexpr int ASPECT_CORRECTED_HEIGHT_PX = 240;
inline constexpr int MAX_REQUESTED_SCALE = 16;

struct Viewport {
    int x = 0; // may be negative: a drawable smaller than the frame crops it evenly
    int y = 0;
    int width = 0;
    int height = 0;
    int scale = 1;
};

// The destination rectangle of the frame in a drawable of the given size in pixels (which on
// a high-DPI screen is larger than the window's size in points). Always at least scale 1.
Viewport computeViewport(int drawableWidth_px, int drawableHeight_px, bool aspect4to3);

// The scale factor a new window starts with: requestedScale clamped to 1..MAX_REQUESTED_SCALE when
// it is above 0, else the largest whole factor whose window fits the usable desktop area, at
// least 1.
int initialScale(int desktopWidth_px, int desktopHeight_px, bool aspect4to3, int requestedScale);

} // namespace rovan
