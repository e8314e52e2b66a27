/*
 * Fits the frame into a drawable: fittingScale picks the largest whole factor, computeViewport
 * sizes and centres the frame at it, and needsLinearStretch tells whether the stretched rows are a
 * whole multiple of the source rows. Initial and minimum window sizes reuse frameHeight, so they
 * follow the aspect setting.
 */
#include "ui/viewport.h"

#include "ui/platform.h"

#include <algorithm>

namespace rovan {
namespace {

int frameHeight(bool aspect4to3) {
    return aspect4to3 ? ASPECT_CORRECTED_HEIGHT_PX : SCREEN_HEIGHT_PX;
}

// The largest whole factor at which the frame fits the area, at least 1.
int fittingScale(int areaWidth_px, int areaHeight_px, bool aspect4to3) {
    int byWidth = std::max(areaWidth_px, 0) / SCREEN_WIDTH_PX;
    int byHeight = std::max(areaHeight_px, 0) / frameHeight(aspect4to3);
    // Example: 1920 x 1080 with 4:3 gives 6 by width and 4 by height (1080 / 240), so 4.
    return std::max(1, std::min(byWidth, byHeight));
}

} // namespace

Viewport computeViewport(int drawableWidth_px, int drawableHeight_px, bool aspect4to3) {
    Viewport viewport;
    viewport.scale = fittingScale(drawableWidth_px, drawableHeight_px, aspect4to3);
    viewport.width = viewport.scale * SCREEN_WIDTH_PX;
    viewport.height = viewport.scale * frameHeight(aspect4to3);
    viewport.x = (std::max(drawableWidth_px, 0) - viewport.width) / 2;
    viewport.y = (std::max(drawableHeight_px, 0) - viewport.height) / 2;
    viewport.stepWidth = std::max(1, viewport.width / SCREEN_WIDTH_PX) * SCREEN_WIDTH_PX;
    // With 4:3 at scale 1 the height is 240 and this gives 200, so a stretch is needed; at scale 5
    // it gives 1200, equal to the height.
    viewport.stepHeight = std::max(1, viewport.height / SCREEN_HEIGHT_PX) * SCREEN_HEIGHT_PX;
    return viewport;
}

bool needsLinearStretch(const Viewport& viewport) {
    return viewport.stepWidth != viewport.width || viewport.stepHeight != viewport.height;
}

int initialScale(int desktopWidth_px, int desktopHeight_px, bool aspect4to3, int requestedScale) {
    if (requestedScale > 0) {
        return std::min(requestedScale, MAX_REQUESTED_SCALE);
    }
    return fittingScale(desktopWidth_px, desktopHeight_px, aspect4to3);
}

int minimumWindowWidth() {
    return SCREEN_WIDTH_PX;
}

int minimumWindowHeight(bool aspect4to3) {
    return frameHeight(aspect4to3);
}

} // namespace rovan
