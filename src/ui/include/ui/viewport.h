// Where the 320 x 200 frame goes in a window: the largest whole scale factor that fits, centred
// with black borders. With 4:3 correction every frame row is 1.2 pixels tall, as on a CRT that
// showed mode 13h on a 4:3 tube; the frame then takes 320 x 240 units.
//
// A row height of 1.2 times the scale is a whole number of pixels only at every fifth scale, so
// the picture is enlarged in two steps: by whole factors with nearest-neighbour sampling, which
// keeps every pixel a sharp block of the same size, then, only where that is not yet the size of
// the viewport, stretched the rest of the way with linear filtering. The second step spreads the
// fraction of a pixel that each row gains across the edge between two rows, so that every frame
// row takes the same height on the screen, where nearest-neighbour sampling alone would draw
// alternate rows one whole pixel taller than the others.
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
    // The size of the whole-factor step: the frame's 320 x 200 pixels enlarged by whole factors
    // (at least 1) with nearest-neighbour sampling, as large as fits in width x height. Equal to
    // width x height when no linear stretch is needed.
    int stepWidth = 0;
    int stepHeight = 0;
};

// The destination rectangle of the frame in a drawable of the given size in pixels (which on
// a high-DPI screen is larger than the window's size in points). Always at least scale 1.
Viewport computeViewport(int drawableWidth_px, int drawableHeight_px, bool aspect4to3);

// Whether the frame needs the linear second step to reach the viewport's size.
bool needsLinearStretch(const Viewport& viewport);

// The scale factor a new window starts with: requestedScale clamped to 1..MAX_REQUESTED_SCALE when
// it is above 0, else the largest whole factor whose window fits the usable desktop area, at
// least 1.
int initialScale(int desktopWidth_px, int desktopHeight_px, bool aspect4to3, int requestedScale);

// The smallest window, in the window system's units, that shows the frame uncropped at scale 1:
// 320 x 200, or 320 x 240 with 4:3 correction.
int minimumWindowWidth();
int minimumWindowHeight(bool aspect4to3);

} // namespace rovan
