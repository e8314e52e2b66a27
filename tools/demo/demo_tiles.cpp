#include "demo/demo_tiles.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace rovan {
namespace {

constexpr int N = TILE_SIZE_PX;
constexpr double PI = 3.14159265358979323846;

// Colour numbers of a tile pixel, named by the palette colour tileColourMap shows them as.
// Numbers 10 and 11 also show black, 12 dark grey and 15 red; they are not needed.
constexpr uint8_t BLACK = 0;
constexpr uint8_t DARK_GREY = 1;
constexpr uint8_t LIGHT_RED = 2;
constexpr uint8_t BROWN = 3;
constexpr uint8_t LIGHT_BLUE = 4;
constexpr uint8_t LIGHT_GREY = 5;
constexpr uint8_t CYAN = 6;
constexpr uint8_t WHITE = 7;
constexpr uint8_t LIGHT_CYAN = 8;
constexpr uint8_t BLUE = 9;
constexpr uint8_t RED = 13;
constexpr uint8_t YELLOW = 14;

// Four shades of one material: shadow, base, light, highlight.
using Ramp = std::array<uint8_t, 4>;

enum class WallStyle : uint8_t { Rock, Cells, Facets, Hull };

struct Theme {
    WallStyle wall;
    Ramp wallRamp;
    Ramp metal; // plates, pipes, girders, grates, turrets
    Ramp crystal;
    Ramp growth;
    std::array<uint8_t, 3> glow; // lamps and indicator lights
    // The kinds that get the variants beyond the common set, taken in turn.
    std::array<TileKind, 4> extras;
};

// Asteroid rock; a space station's hull; living tissue; ice; a fortress of dark steel.
const std::array<Theme, DEMO_SECTOR_COUNT> THEMES = {{
    {WallStyle::Rock,
     {DARK_GREY, BROWN, LIGHT_RED, YELLOW},
     {DARK_GREY, LIGHT_GREY, WHITE, WHITE},
     {BLUE, LIGHT_BLUE, LIGHT_CYAN, WHITE},
     {BROWN, RED, LIGHT_RED, YELLOW},
     {YELLOW, LIGHT_RED, CYAN},
     {TileKind::WallFill, TileKind::Debris, TileKind::Crystal, TileKind::Lamp}},
    {WallStyle::Hull,
     {BLUE, LIGHT_BLUE, LIGHT_CYAN, WHITE},
     {DARK_GREY, LIGHT_GREY, WHITE, WHITE},
     {CYAN, LIGHT_CYAN, WHITE, WHITE},
     {BLUE, CYAN, LIGHT_CYAN, WHITE},
     {RED, YELLOW, CYAN},
     {TileKind::Plate, TileKind::Grate, TileKind::Lamp, TileKind::Turret}},
    {WallStyle::Cells,
     {DARK_GREY, RED, LIGHT_RED, YELLOW},
     {BROWN, LIGHT_GREY, WHITE, WHITE},
     {RED, LIGHT_RED, YELLOW, WHITE},
     {RED, LIGHT_RED, YELLOW, WHITE},
     {YELLOW, CYAN, LIGHT_CYAN},
     {TileKind::Growth, TileKind::WallFill, TileKind::Debris, TileKind::Lamp}},
    {WallStyle::Facets,
     {BLUE, LIGHT_BLUE, LIGHT_CYAN, WHITE},
     {DARK_GREY, LIGHT_GREY, WHITE, WHITE},
     {CYAN, LIGHT_CYAN, WHITE, WHITE},
     {BLUE, LIGHT_BLUE, CYAN, LIGHT_CYAN},
     {CYAN, LIGHT_CYAN, WHITE},
     {TileKind::Crystal, TileKind::WallFill, TileKind::Debris, TileKind::Growth}},
    {WallStyle::Hull,
     {DARK_GREY, LIGHT_GREY, WHITE, WHITE},
     {BROWN, RED, LIGHT_RED, YELLOW},
     {RED, LIGHT_RED, YELLOW, WHITE},
     {DARK_GREY, BROWN, RED, LIGHT_RED},
     {RED, YELLOW, CYAN},
     {TileKind::Plate, TileKind::Turret, TileKind::Grate, TileKind::Lamp}},
}};

uint32_t mix(uint32_t a, uint32_t b) {
    uint32_t x = a * 0x9E3779B1U ^ (b + 0x7F4A7C15U + (a << 6) + (a >> 2));
    x ^= x >> 16;
    x *= 0x85EBCA6BU;
    x ^= x >> 13;
    return x;
}

// --- Drawing surface ---

// Where pixel (x, y) of a tile lies in its row-after-row array.
size_t pixelIndex(int x, int y) {
    return static_cast<size_t>(y) * N + static_cast<size_t>(x);
}

struct Canvas {
    TileColours px{};

    static bool inside(int x, int y) { return x >= 0 && x < N && y >= 0 && y < N; }
    void set(int x, int y, uint8_t colour) {
        if (inside(x, y)) {
            px[pixelIndex(x, y)] = colour;
        }
    }
    uint8_t at(int x, int y) const { return px[pixelIndex(x, y)]; }
};

using Shape = std::array<bool, TILE_PIXEL_BYTES>;

bool shapeAt(const Shape& shape, int x, int y) {
    return shape[pixelIndex(x, y)];
}

// The 4 x 4 ordered-dither matrix.
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// One of `levels` shades for a value from 0 to 1, dithered by position.
int ditherLevel(double value, int levels, int x, int y) {
    const double t = std::clamp(value, 0.0, 1.0) * (levels - 1);
    int level = static_cast<int>(std::floor(t));
    if (t - level > (BAYER[y & 3][x & 3] + 0.5) / 16.0) {
        ++level;
    }
    return std::min(level, levels - 1);
}

// A lit sphere or cylinder point: (sx, sy) is the surface's sideways slope (-1 to 1), light
// comes from the upper left and the front. Returns a shade level 0 to 3.
int litShade(double sx, double sy, int x, int y) {
    const double z = std::sqrt(std::max(0.0, 1.0 - sx * sx - sy * sy));
    const double brightness = -0.48 * sx - 0.56 * sy + 0.68 * z;
    return ditherLevel((brightness + 0.25) / 1.2, 4, x, y);
}

// Periodic value noise with a period of one tile, on an n x n lattice. The lattice points of
// row 0 and column 0 come from `edges`, which is the same for every tile of a material, so that
// different tiles of it meet without a seam.
struct Lattice {
    int n = 4;
    std::vector<double> values;

    Lattice(int size, uint32_t edgeSeed, uint32_t ownSeed) : n(size) {
        DemoRandom edges{edgeSeed};
        DemoRandom own{ownSeed};
        values.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                DemoRandom& source = (i == 0 || j == 0) ? edges : own;
                values[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)] =
                    source.unit();
            }
        }
    }

    double value(int i, int j) const {
        const auto wrap = [this](int k) { return static_cast<size_t>((k % n + n) % n); };
        return values[wrap(j) * static_cast<size_t>(n) + wrap(i)];
    }

    double sample(double x, double y) const {
        const double gx = x * n / N;
        const double gy = y * n / N;
        const int i = static_cast<int>(std::floor(gx));
        const int j = static_cast<int>(std::floor(gy));
        auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
        const double fx = smooth(gx - i);
        const double fy = smooth(gy - j);
        const double top = value(i, j) + (value(i + 1, j) - value(i, j)) * fx;
        const double bottom = value(i, j + 1) + (value(i + 1, j + 1) - value(i, j + 1)) * fx;
        return top + (bottom - top) * fy;
    }
};

// Feature points for cell textures, repeated with the tile's period.
struct CellPoints {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<int> shade;
};

CellPoints cellPoints(DemoRandom& random, int count) {
    CellPoints points;
    for (int i = 0; i < count; ++i) {
        points.x.push_back(random.unit() * N);
        points.y.push_back(random.unit() * N);
        points.shade.push_back(random.between(1, 2));
    }
    return points;
}

struct Nearest {
    double first = 1e9;
    double second = 1e9;
    int index = 0;
    double dx = 0.0;
    double dy = 0.0;
};

Nearest nearestPoints(const CellPoints& points, double px, double py) {
    Nearest result;
    for (size_t i = 0; i < points.x.size(); ++i) {
        for (int ox = -1; ox <= 1; ++ox) {
            for (int oy = -1; oy <= 1; ++oy) {
                const double dx = px - (points.x[i] + ox * N);
                const double dy = py - (points.y[i] + oy * N);
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < result.first) {
                    result.second = result.first;
                    result.first = d;
                    result.index = static_cast<int>(i);
                    result.dx = dx;
                    result.dy = dy;
                } else if (d < result.second) {
                    result.second = d;
                }
            }
        }
    }
    return result;
}

// --- The wall materials ---

void drawRock(Canvas& c, const Ramp& ramp, uint32_t materialSeed, uint32_t seed) {
    const Lattice coarse(4, materialSeed, seed);
    const Lattice fine(8, materialSeed + 1, seed + 1);
    DemoRandom random{seed + 2};
    std::array<double, TILE_PIXEL_BYTES> value{};
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const double v = 0.65 * coarse.sample(x + 0.5, y + 0.5) +
                             0.35 * fine.sample(x + 0.5, y + 0.5) + (random.unit() - 0.5) * 0.06;
            value[pixelIndex(x, y)] = v;
            c.set(x, y, ramp[static_cast<size_t>(ditherLevel(v * 1.3 - 0.15, 3, x, y))]);
        }
    }
    // A crack or two, walked pixel by pixel.
    const int cracks = random.between(1, 2);
    for (int k = 0; k < cracks; ++k) {
        int x = random.below(N);
        int y = random.below(N);
        const int length = random.between(4, 9);
        for (int step = 0; step < length; ++step) {
            c.set(x, y, BLACK);
            x += random.between(-1, 1);
            y += 1;
        }
    }
    // Glints on the lightest spots.
    for (int k = 0; k < 12; ++k) {
        const int x = random.below(N);
        const int y = random.below(N);
        if (value[pixelIndex(x, y)] > 0.62) {
            c.set(x, y, ramp[3]);
        }
    }
}

void drawCells(Canvas& c, const Ramp& ramp, uint32_t seed) {
    DemoRandom random{seed};
    const CellPoints points = cellPoints(random, random.between(4, 6));
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const Nearest near = nearestPoints(points, x + 0.5, y + 0.5);
            if (near.second - near.first < 1.1) {
                c.set(x, y, ramp[0]);
                continue;
            }
            // Each cell is a lit bulge: brighter towards its upper left.
            const double v = 0.85 - near.first / 7.0 - 0.04 * (near.dx + near.dy);
            c.set(x, y, ramp[1 + static_cast<size_t>(ditherLevel(v, 3, x, y))]);
        }
    }
}

void drawFacets(Canvas& c, const Ramp& ramp, uint32_t seed) {
    DemoRandom random{seed};
    const CellPoints points = cellPoints(random, random.between(5, 7));
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const Nearest near = nearestPoints(points, x + 0.5, y + 0.5);
            if (near.second - near.first < 0.9) {
                // A facet's edge catches the light on its upper left side.
                c.set(x, y, near.dx + near.dy < 0.0 ? ramp[3] : ramp[0]);
                continue;
            }
            const int shade = points.shade[static_cast<size_t>(near.index)];
            const double v = (shade - 1) * 0.5 + 0.3 - 0.03 * (near.dx + near.dy);
            c.set(x, y, ramp[static_cast<size_t>(ditherLevel(v, 3, x, y))]);
        }
    }
}

void drawHull(Canvas& c, const Ramp& ramp, uint32_t seed) {
    DemoRandom random{seed};
    const int panelHeight = random.chance(0.5) ? 8 : 16;
    const int seamX = random.between(3, 12);
    const int otherSeamX = random.between(3, 12);
    for (int y = 0; y < N; ++y) {
        const int inPanel = y % panelHeight;
        const int seam = (y / panelHeight) % 2 == 0 ? seamX : otherSeamX;
        for (int x = 0; x < N; ++x) {
            // A panel's last row and a seam's column lie in shadow; a panel's first row and the
            // column right of a seam catch the light. The rows win over the seam.
            const bool shadow = inPanel == panelHeight - 1 || (inPanel != 0 && x == seam);
            const bool lit = inPanel == 0 || x == seam + 1;
            uint8_t colour = 0;
            if (shadow) {
                colour = ramp[0];
            } else if (lit) {
                colour = ramp[2];
            } else {
                const double v = 0.3 - 0.25 * inPanel / panelHeight;
                colour = ramp[1 + static_cast<size_t>(ditherLevel(v, 2, x, y))];
            }
            c.set(x, y, colour);
        }
    }
    // Rivets beside the seams.
    for (int y = 2; y < N; y += panelHeight) {
        c.set(seamX - 2, y, ramp[3]);
        c.set(seamX + 3, y, ramp[3]);
    }
}

void drawWallMaterial(Canvas& c, const Theme& theme, uint32_t materialSeed, uint32_t seed) {
    switch (theme.wall) {
    case WallStyle::Rock:
        drawRock(c, theme.wallRamp, materialSeed, seed);
        break;
    case WallStyle::Cells:
        drawCells(c, theme.wallRamp, seed);
        break;
    case WallStyle::Facets:
        drawFacets(c, theme.wallRamp, seed);
        break;
    case WallStyle::Hull:
        drawHull(c, theme.wallRamp, seed);
        break;
    }
}

// The material cut away on the sides whose neighbour is not solid (bits of `solidSides`), with
// rounded (or, for a hull, chamfered) corners, and a lit rim along the cut.
void cutWall(Canvas& c, const Theme& theme, int solidSides, uint32_t seed) {
    const bool hull = theme.wall == WallStyle::Hull;
    DemoRandom random{seed};
    // Depth of the cut along each side (north, east, south, west), 3 at both ends so that
    // neighbouring tiles meet.
    std::array<std::array<int, N>, 4> depth{};
    for (auto& side : depth) {
        const int waves = random.between(1, 2);
        const double amplitude = random.unit() * 2.4 * (random.chance(0.5) ? 1 : -1);
        for (int t = 0; t < N; ++t) {
            side[static_cast<size_t>(t)] =
                hull ? 2
                     : 3 + static_cast<int>(
                               std::lround(amplitude * std::sin(PI * waves * (t + 0.5) / N)));
        }
    }
    const std::array<int, 4> sideBits = {SIDE_NORTH, SIDE_EAST, SIDE_SOUTH, SIDE_WEST};
    Shape solid{};
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            // Distance into the material from each open side; large where the side is solid.
            const std::array<int, 4> distance = {y, N - 1 - x, N - 1 - y, x};
            const std::array<int, 4> along = {x, y, x, y};
            std::array<double, 4> a{};
            bool keep = true;
            for (size_t s = 0; s < 4; ++s) {
                if ((solidSides & sideBits[s]) != 0) {
                    a[s] = 99.0;
                    continue;
                }
                a[s] = distance[s] - depth[s][static_cast<size_t>(along[s])] + 0.5;
                keep = keep && a[s] > 0.0;
            }
            for (size_t s = 0; s < 4 && keep; ++s) {
                const double p = a[s];
                const double q = a[(s + 1) % 4];
                if (hull) {
                    keep = p + q >= 3.0;
                } else {
                    constexpr double R = 5.0;
                    keep = p >= R || q >= R || (R - p) * (R - p) + (R - q) * (R - q) <= R * R;
                }
            }
            solid[pixelIndex(x, y)] = keep;
        }
    }
    const Ramp& ramp = theme.wallRamp;
    Canvas cut = c;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            if (!shapeAt(solid, x, y)) {
                cut.set(x, y, BLACK);
                continue;
            }
            auto open = [&](int dx, int dy) {
                return Canvas::inside(x + dx, y + dy) && !shapeAt(solid, x + dx, y + dy);
            };
            if (open(-1, 0) || open(0, -1)) {
                cut.set(x, y, ramp[3]);
            } else if (open(1, 0) || open(0, 1)) {
                cut.set(x, y, hull ? ramp[0] : BLACK);
            } else if (open(-2, 0) || open(0, -2)) {
                cut.set(x, y, ramp[2]);
            } else if (open(2, 0) || open(0, 2)) {
                cut.set(x, y, ramp[0]);
            }
        }
    }
    c = cut;
}

// --- Built things ---

// The lit bevel of a square from (x0, y0) to (x1, y1): light on the upper left, shadow on the
// lower right, two pixels deep.
void bevel(Canvas& c, const Ramp& m, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (x == x0 || y == y0) {
                c.set(x, y, m[3]);
            } else if (x == x1 || y == y1) {
                c.set(x, y, m[0]);
            } else if (x == x0 + 1 || y == y0 + 1) {
                c.set(x, y, m[2]);
            } else if (x == x1 - 1 || y == y1 - 1) {
                c.set(x, y, x == x0 + 1 || y == y0 + 1 ? m[1] : m[0]);
            } else {
                const double v = 0.28 - 0.2 * (x - x0 + y - y0) / (x1 - x0 + y1 - y0);
                c.set(x, y, m[1 + static_cast<size_t>(ditherLevel(v, 2, x, y))]);
            }
        }
    }
}

void rivet(Canvas& c, const Ramp& m, int x, int y) {
    c.set(x, y, m[3]);
    c.set(x + 1, y, m[2]);
    c.set(x, y + 1, m[2]);
    c.set(x + 1, y + 1, m[0]);
}

void drawPlate(Canvas& c, const Theme& theme, int variant, uint32_t seed) {
    DemoRandom random{seed};
    // After the first six, some plates are painted in the wall's colours.
    const Ramp& m = variant >= 6 && random.chance(0.4) ? theme.wallRamp : theme.metal;
    bevel(c, m, 0, 0, N - 1, N - 1);
    const int rivets = variant < 6 ? 0 : random.below(3); // at the corners, none, or eight
    for (const int p : {3, 7, 11}) {
        for (const int q : {3, 7, 11}) {
            const bool corner = p != 7 && q != 7;
            if ((rivets == 0 && corner) || (rivets == 2 && (p != 7 || q != 7))) {
                rivet(c, m, p, q);
            }
        }
    }
    // Wear: a few dents and scratches.
    const int dents = variant < 6 ? 0 : random.between(2, 6);
    for (int k = 0; k < dents; ++k) {
        const int x = random.between(3, 12);
        const int y = random.between(3, 12);
        c.set(x, y, m[0]);
        c.set(x + 1, y + 1, m[2]);
    }
    switch (variant % 6) {
    case 0:
        break;
    case 1: // a cross of seams
        for (int t = 2; t < N - 2; ++t) {
            c.set(7, t, m[0]);
            c.set(8, t, m[2]);
            c.set(t, 7, m[0]);
            c.set(t, 8, m[2]);
        }
        break;
    case 2: { // a hatch, sunk into the plate
        for (int y = 4; y <= 11; ++y) {
            for (int x = 4; x <= 11; ++x) {
                const bool rim = x == 4 || y == 4 || x == 11 || y == 11;
                c.set(x, y, rim ? ((x == 4 || y == 4) ? m[0] : m[3]) : m[1]);
            }
        }
        const int handle = random.between(6, 9);
        c.set(handle, 7, m[3]);
        c.set(handle, 8, m[0]);
        break;
    }
    case 3: { // warning stripes
        const bool rising = random.chance(0.5);
        for (int y = 4; y <= 11; ++y) {
            for (int x = 3; x <= 12; ++x) {
                const int band = (rising ? x + y : x - y + N) / 2;
                c.set(x, y, band % 2 == 0 ? YELLOW : BLACK);
            }
        }
        break;
    }
    case 4: { // vent slots
        const int step = random.between(2, 3);
        for (int y = 4; y <= 11; y += step) {
            for (int x = 4; x <= 11; ++x) {
                c.set(x, y, BLACK);
                c.set(x, y + 1, m[2]);
            }
        }
        break;
    }
    default: { // indicator lights on a dark strip
        for (int y = 5; y <= 10; ++y) {
            for (int x = 2; x <= 13; ++x) {
                c.set(x, y, y == 10 ? m[2] : BLACK);
            }
        }
        for (int i = 0; i < 3; ++i) {
            const uint8_t colour = theme.glow[static_cast<size_t>((i + variant / 6) % 3)];
            const int x = 3 + 4 * i;
            c.set(x, 7, colour);
            c.set(x + 1, 7, random.chance(0.7) ? colour : WHITE);
            c.set(x, 8, colour);
            c.set(x + 1, 8, colour);
        }
        break;
    }
    }
}

// Pipes run through the middle of the sides they connect (bits of `sides`), six pixels thick.
void drawPipe(Canvas& c, const Ramp& m, int sides, const std::array<uint8_t, 3>& glow) {
    constexpr double RADIUS = 3.0;
    constexpr double FLANGE_RADIUS = 4.0;
    const int count = std::popcount(static_cast<unsigned>(sides));
    auto cylinder = [&](int x, int y, double offset, double radius, bool horizontal) {
        const double s = offset / radius;
        const int shade = horizontal ? litShade(0.0, s, x, y) : litShade(s, 0.0, x, y);
        c.set(x, y, m[static_cast<size_t>(shade)]);
    };
    const bool corner =
        count == 2 && sides != (SIDE_NORTH | SIDE_SOUTH) && sides != (SIDE_EAST | SIDE_WEST);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            if (corner) {
                // A bend around the tile corner between the two sides.
                const double cx = (sides & SIDE_EAST) != 0 ? N : 0;
                const double cy = (sides & SIDE_SOUTH) != 0 ? N : 0;
                const double d = std::hypot(px - cx, py - cy);
                const double offset = d - N / 2.0;
                if (std::abs(offset) < RADIUS) {
                    const int shade = litShade((px - cx) / d * offset / RADIUS,
                                               (py - cy) / d * offset / RADIUS, x, y);
                    c.set(x, y, m[static_cast<size_t>(shade)]);
                }
                continue;
            }
            // Straight arms from the centre to each connected side; a lone arm reaches a little
            // past the centre and ends in a cap.
            const double reach = count == 1 ? 10.5 : N / 2.0;
            const double across = py - N / 2.0;
            const double down = px - N / 2.0;
            if (((sides & SIDE_WEST) != 0 && px < reach) ||
                ((sides & SIDE_EAST) != 0 && N - px < reach)) {
                if (std::abs(across) < RADIUS) {
                    cylinder(x, y, across, RADIUS, true);
                }
            }
            if (((sides & SIDE_NORTH) != 0 && py < reach) ||
                ((sides & SIDE_SOUTH) != 0 && N - py < reach)) {
                if (std::abs(down) < RADIUS) {
                    cylinder(x, y, down, RADIUS, false);
                }
            }
        }
    }
    // Flanges where the pipe meets the next tile's.
    for (int t = 0; t < N; ++t) {
        const double offset = t + 0.5 - N / 2.0;
        if (std::abs(offset) >= FLANGE_RADIUS) {
            continue;
        }
        if ((sides & SIDE_WEST) != 0) {
            cylinder(0, t, offset, FLANGE_RADIUS, true);
        }
        if ((sides & SIDE_EAST) != 0) {
            cylinder(N - 1, t, offset, FLANGE_RADIUS, true);
        }
        if ((sides & SIDE_NORTH) != 0) {
            cylinder(t, 0, offset, FLANGE_RADIUS, false);
        }
        if ((sides & SIDE_SOUTH) != 0) {
            cylinder(t, N - 1, offset, FLANGE_RADIUS, false);
        }
    }
    if (count >= 3) {
        bevel(c, m, 3, 3, 12, 12);
        c.set(7, 7, glow[0]);
        c.set(8, 7, glow[0]);
        c.set(7, 8, glow[0]);
        c.set(8, 8, WHITE);
    } else if (count == 1) {
        // A cap: a wide ring where the arm ends.
        for (int t = 0; t < N; ++t) {
            const double offset = t + 0.5 - N / 2.0;
            if (std::abs(offset) >= FLANGE_RADIUS) {
                continue;
            }
            for (int k = 0; k < 2; ++k) {
                if (sides == SIDE_WEST) {
                    cylinder(9 + k, t, offset, FLANGE_RADIUS, true);
                } else if (sides == SIDE_EAST) {
                    cylinder(5 + k, t, offset, FLANGE_RADIUS, true);
                } else if (sides == SIDE_NORTH) {
                    cylinder(t, 9 + k, offset, FLANGE_RADIUS, false);
                } else {
                    cylinder(t, 5 + k, offset, FLANGE_RADIUS, false);
                }
            }
        }
    }
}

// A truss: two rails and crossed braces, repeating every 8 pixels so that girders join.
void drawGirder(Canvas& c, const Ramp& m, bool vertical) {
    for (int v = 0; v < N; ++v) {
        for (int u = 0; u < N; ++u) {
            uint8_t colour = BLACK;
            bool set = true;
            if (v == 2) {
                colour = m[3];
            } else if (v == 3) {
                colour = m[1];
            } else if (v == 12) {
                colour = m[2];
            } else if (v == 13) {
                colour = m[0];
            } else if (v > 3 && v < 12 && ((u + v - 4) % 8 == 0 || (u - (v - 4) + N) % 8 == 0)) {
                colour = (u + v) % 8 < 4 ? m[2] : m[1];
            } else {
                set = false;
            }
            if (set) {
                if (vertical) {
                    c.set(v, u, colour);
                } else {
                    c.set(u, v, colour);
                }
            }
        }
    }
}

void drawGrate(Canvas& c, const Theme& theme, int variant, uint32_t seed) {
    DemoRandom random{seed};
    // Every other grate after the first few is set in the wall's colours.
    const Ramp& m = variant >= 3 && variant % 2 == 1 ? theme.wallRamp : theme.metal;
    const int frame = random.between(1, 3);
    bevel(c, m, 0, 0, N - 1, N - 1);
    // Every third grate is a vent that glows.
    const uint8_t behind =
        variant % 3 == 2 ? theme.glow[static_cast<size_t>(random.below(3))] : BLACK;
    const int pattern = variant < 3 ? variant : random.below(3);
    const int spacing = variant < 3 ? 3 : random.between(2, 4);
    const int first = 1 + frame;
    const int last = N - 2 - frame;
    for (int y = first; y <= last; ++y) {
        for (int x = first; x <= last; ++x) {
            bool bar = false;
            uint8_t colour = m[1];
            if (pattern == 0) {
                bar = (x - first) % spacing == spacing - 1;
                colour = y == first ? m[3] : (y == last ? m[0] : m[2]);
            } else if (pattern == 1) {
                bar = (y - first) % spacing == spacing - 1;
                colour = x == first ? m[3] : m[1];
            } else {
                bar = (x + y) % (spacing + 1) == 0 || (x - y + N) % (spacing + 1) == 0;
                colour = (x + y) % (spacing + 1) == 0 ? m[2] : m[1];
            }
            c.set(x, y, bar ? colour : behind);
        }
    }
}

void drawLamp(Canvas& c, const Theme& theme, int variant, uint32_t seed) {
    DemoRandom random{seed};
    const Ramp& m = theme.metal;
    const uint8_t glow = theme.glow[static_cast<size_t>(variant % 3)];
    const bool halo = variant < 3 ? true : random.chance(0.5);
    const double housing = variant < 3 ? 5.2 : 4.4 + random.unit() * 1.4;
    const double centreX = N / 2.0 + (variant < 3 ? 0 : random.between(-1, 1));
    const double centreY = N / 2.0 + (variant < 3 ? 0 : random.between(-1, 1));
    // Some lamps hang on a rod from one edge of the tile.
    const int rod = variant < 3 ? -1 : random.below(6);
    if (rod >= 0 && rod < 4) {
        for (int t = 0; t < N; ++t) {
            const bool toward = rod == 0   ? t < centreY
                                : rod == 1 ? t > centreX
                                : rod == 2 ? t > centreY
                                           : t < centreX;
            if (!toward) {
                continue;
            }
            const int rx = static_cast<int>(centreX);
            const int ry = static_cast<int>(centreY);
            if (rod % 2 == 0) {
                c.set(rx - 1, t, m[2]);
                c.set(rx, t, m[0]);
            } else {
                c.set(t, ry - 1, m[2]);
                c.set(t, ry, m[0]);
            }
        }
    }
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const double dx = x + 0.5 - centreX;
            const double dy = y + 0.5 - centreY;
            const double r = std::hypot(dx, dy);
            // The ring just inside the housing glows, and so do scattered dots of the halo just
            // outside it.
            const bool glowRing = r >= housing - 3.2 && r < housing - 1.6;
            const bool haloDot =
                halo && r >= housing && r < housing + 2.3 && BAYER[y & 3][x & 3] < 3;
            if (r < housing - 3.2) {
                c.set(x, y, WHITE);
            } else if (glowRing || haloDot) {
                c.set(x, y, glow);
            } else if (r < housing) {
                c.set(x, y, m[static_cast<size_t>(litShade(dx / housing, dy / housing, x, y))]);
            }
        }
    }
    c.set(static_cast<int>(centreX) - 2, static_cast<int>(centreY) - 2, WHITE);
}

// Coordinates of a growth drawn as if rooted on the bottom edge, turned to its real side.
void placeRooted(int root, int u, int v, int& x, int& y) {
    switch (root) {
    case 1: // rooted on the top edge
        x = u;
        y = N - 1 - v;
        break;
    case 2: // on the left edge
        x = N - 1 - v;
        y = u;
        break;
    case 3: // on the right edge
        x = v;
        y = u;
        break;
    default:
        x = u;
        y = v;
        break;
    }
}

// Colours a shape lit from the upper left: its inside `fill`, pixels open above or to the left
// `light`, those open below or to the right `dark`. Beyond the tile counts as inside, so that a
// shape rooted on an edge has no rim there.
void emboss(Canvas& c, const Shape& shape, const Canvas& fill, uint8_t light, uint8_t dark) {
    auto open = [&](int x, int y) { return Canvas::inside(x, y) && !shapeAt(shape, x, y); };
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            if (!shapeAt(shape, x, y)) {
                continue;
            }
            if (open(x - 1, y) || open(x, y - 1)) {
                c.set(x, y, light);
            } else if (open(x + 1, y) || open(x, y + 1)) {
                c.set(x, y, dark);
            } else {
                c.set(x, y, fill.at(x, y));
            }
        }
    }
}

void drawCrystal(Canvas& c, const Ramp& ramp, int root, uint32_t seed) {
    DemoRandom random{seed};
    Shape shape{};
    Canvas fill;
    const int shards = random.between(3, 5);
    for (int k = 0; k < shards; ++k) {
        const double base = random.between(3, 12) + 0.5;
        const double half = 2.0 + random.unit() * 2.0;
        const double height = random.between(8, 15);
        const double lean = (random.unit() - 0.5) * 6.0;
        for (int v = 0; v < N; ++v) {
            const double t = (N - (v + 0.5)) / height; // 0 at the root, 1 at the tip
            if (t > 1.0) {
                continue;
            }
            const double middle = base + lean * t;
            const double width = half * (1.0 - t) + 0.3;
            for (int u = 0; u < N; ++u) {
                const double side = u + 0.5 - middle;
                if (std::abs(side) > width) {
                    continue;
                }
                int x = 0;
                int y = 0;
                placeRooted(root, u, v, x, y);
                shape[pixelIndex(x, y)] = true;
                // Two facets: the one turned to the light is paler.
                fill.set(x, y, side < 0.0 ? ramp[2] : ramp[1]);
            }
        }
    }
    emboss(c, shape, fill, ramp[3], ramp[0]);
}

void drawGrowth(Canvas& c, const Ramp& ramp, int root, uint32_t seed) {
    DemoRandom random{seed};
    Shape shape{};
    Canvas fill;
    auto blot = [&](double u0, double v0, double radius, uint8_t colour) {
        for (int v = 0; v < N; ++v) {
            for (int u = 0; u < N; ++u) {
                if (std::hypot(u + 0.5 - u0, v + 0.5 - v0) <= radius) {
                    int x = 0;
                    int y = 0;
                    placeRooted(root, u, v, x, y);
                    shape[pixelIndex(x, y)] = true;
                    fill.set(x, y, colour);
                }
            }
        }
    };
    // Tendrils grow from the root edge, thinning and forking, and end in buds.
    struct Branch {
        double u, v, angle, thickness;
        int length;
    };
    constexpr size_t MOST_BRANCHES = 10;
    std::vector<Branch> branches;
    branches.reserve(MOST_BRANCHES);
    const int stems = random.between(2, 3);
    for (int k = 0; k < stems; ++k) {
        branches.push_back({random.between(3, 12) + 0.5, N - 0.5,
                            -PI / 2 + (random.unit() - 0.5) * 0.8, 2.6, random.between(8, 13)});
    }
    for (size_t b = 0; b < branches.size(); ++b) {
        Branch branch = branches[b];
        for (int step = 0; step < branch.length; ++step) {
            blot(branch.u, branch.v, branch.thickness / 2.0 + 0.2,
                 step % 3 == 0 ? ramp[2] : ramp[1]);
            branch.u += std::cos(branch.angle);
            branch.v += std::sin(branch.angle);
            branch.angle += (random.unit() - 0.5) * 0.7;
            branch.thickness = std::max(1.0, branch.thickness - 0.12);
            if (step >= 3 && random.chance(0.18) && branches.size() < MOST_BRANCHES) {
                const double turn = (0.5 + random.unit() * 0.4) * (random.chance(0.5) ? 1 : -1);
                branches.push_back({branch.u, branch.v, branch.angle + turn, branch.thickness * 0.8,
                                    (branch.length - step) * 4 / 5});
            }
        }
        blot(branch.u, branch.v, 1.4, ramp[2]);
    }
    emboss(c, shape, fill, ramp[3], ramp[0]);
}

// A floating rock or two, shaded as lumpy spheres.
void drawDebris(Canvas& c, const Ramp& ramp, uint32_t seed) {
    DemoRandom random{seed};
    const int rocks = random.chance(0.35) ? 2 : 1;
    for (int k = 0; k < rocks; ++k) {
        const double radius = rocks == 1 ? random.between(4, 6) : random.between(3, 4);
        const double cx = radius + 1 + random.unit() * (N - 2 * radius - 2);
        const double cy = radius + 1 + random.unit() * (N - 2 * radius - 2);
        const int lumps = random.between(2, 4);
        const double phase = random.unit() * 2 * PI;
        const double craterX = cx + (random.unit() - 0.3) * radius * 0.8;
        const double craterY = cy + (random.unit() - 0.3) * radius * 0.8;
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; ++x) {
                const double dx = x + 0.5 - cx;
                const double dy = y + 0.5 - cy;
                const double angle = std::atan2(dy, dx);
                const double edge = radius * (1.0 + 0.15 * std::sin(lumps * angle + phase));
                const double r = std::hypot(dx, dy);
                if (r >= edge) {
                    continue;
                }
                int shade = litShade(dx / (edge + 0.5), dy / (edge + 0.5), x, y);
                if (std::hypot(x + 0.5 - craterX, y + 0.5 - craterY) < radius * 0.3) {
                    shade = std::max(0, shade - 1);
                }
                c.set(x, y, shade == 0 ? BLACK : ramp[static_cast<size_t>(shade - 1)]);
                if (shade == 3 && BAYER[y & 3][x & 3] < 2) {
                    c.set(x, y, ramp[3]);
                }
            }
        }
    }
}

// A gun turret on a base plate, its barrel pointing away from the plate.
void drawTurret(Canvas& c, const Theme& theme, bool down, int variant, uint32_t seed) {
    DemoRandom random{seed};
    const Ramp& m = variant >= 2 && random.chance(0.4) ? theme.wallRamp : theme.metal;
    const int baseTop = variant < 2 ? 11 : random.between(10, 12);
    const double dome = variant < 2 ? 6.0 : 4.5 + random.unit() * 2.0;
    const int barrels = variant < 2 ? 1 + variant : random.between(1, 3);
    const int barrelTop = variant < 2 ? 0 : random.between(0, 3);
    Canvas up;
    bevel(up, m, 0, baseTop, N - 1, N - 1);
    for (int y = 0; y < baseTop; ++y) {
        for (int x = 0; x < N; ++x) {
            const double dx = x + 0.5 - 8.0;
            const double dy = y + 0.5 - baseTop;
            if (std::hypot(dx, dy) < dome) {
                up.set(x, y, m[static_cast<size_t>(litShade(dx / dome, dy / dome, x, y))]);
            }
        }
    }
    const std::array<std::array<int, 3>, 3> barrelColumns = {{{7, 7, 7}, {5, 9, 9}, {4, 7, 10}}};
    for (int b = 0; b < barrels; ++b) {
        const int x = barrelColumns[static_cast<size_t>(barrels - 1)][static_cast<size_t>(b)];
        const int end = baseTop - static_cast<int>(dome) + 2;
        for (int y = barrelTop; y < end; ++y) {
            up.set(x, y, y == barrelTop ? m[3] : m[2]);
            up.set(x + 1, y, m[0]);
        }
    }
    const uint8_t light = theme.glow[static_cast<size_t>(variant % 3)];
    up.set(5, baseTop - 3, light);
    up.set(10, baseTop - 3, light);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            c.set(x, down ? N - 1 - y : y, up.at(x, y));
        }
    }
}

struct TileRecipe {
    TileKind kind;
    int parameter;
    int variant;
};

// `attempt` gives another drawing of the same recipe, for when a drawing repeats an earlier tile.
TileColours drawTile(const Theme& theme, int sector, const TileRecipe& recipe, int attempt) {
    Canvas c;
    const auto materialSeed = mix(static_cast<uint32_t>(sector), 0xC0FFEEU);
    const uint32_t seed =
        mix(mix(mix(mix(static_cast<uint32_t>(sector) + 1, static_cast<uint32_t>(recipe.kind)),
                    static_cast<uint32_t>(recipe.parameter)),
                static_cast<uint32_t>(recipe.variant)),
            static_cast<uint32_t>(attempt));
    switch (recipe.kind) {
    case TileKind::Empty:
        break;
    case TileKind::Wall:
        drawWallMaterial(c, theme, materialSeed, seed);
        if (recipe.parameter != 15) {
            cutWall(c, theme, recipe.parameter, seed + 7);
        }
        break;
    case TileKind::WallFill:
        drawWallMaterial(c, theme, materialSeed, seed);
        break;
    case TileKind::Plate:
        drawPlate(c, theme, recipe.variant, seed);
        break;
    case TileKind::Pipe:
        drawPipe(c, theme.metal, recipe.parameter, theme.glow);
        break;
    case TileKind::Girder:
        drawGirder(c, theme.metal, recipe.parameter == 1);
        break;
    case TileKind::Grate:
        drawGrate(c, theme, recipe.variant, seed);
        break;
    case TileKind::Lamp:
        drawLamp(c, theme, recipe.variant, seed);
        break;
    case TileKind::Crystal:
        drawCrystal(c, theme.crystal, recipe.parameter, seed);
        break;
    case TileKind::Debris:
        drawDebris(c, theme.wallRamp, seed);
        break;
    case TileKind::Growth:
        drawGrowth(c, theme.growth, recipe.parameter, seed);
        break;
    case TileKind::Turret:
        drawTurret(c, theme, recipe.parameter == 1, recipe.variant, seed);
        break;
    }
    return c.px;
}

// The common set every sector has (66 tiles), then the sector's own variants up to its count.
std::vector<TileRecipe> sectorRecipes(int sector) {
    std::vector<TileRecipe> recipes;
    std::array<int, TILE_KIND_COUNT> variants{};
    auto add = [&](TileKind kind, int parameter) {
        recipes.push_back({kind, parameter, variants[static_cast<size_t>(kind)]++});
    };
    add(TileKind::Empty, 0);
    for (int mask = 0; mask < 16; ++mask) {
        add(TileKind::Wall, mask);
    }
    // The long straight sides of the level get more than one look each.
    for (int i = 0; i < 2; ++i) {
        add(TileKind::Wall, SIDE_NORTH | SIDE_EAST | SIDE_SOUTH);
        add(TileKind::Wall, SIDE_NORTH | SIDE_SOUTH | SIDE_WEST);
    }
    for (int i = 0; i < 3; ++i) {
        add(TileKind::WallFill, 0);
    }
    for (int i = 0; i < 6; ++i) {
        add(TileKind::Plate, 0);
    }
    for (int mask = 1; mask < 16; ++mask) {
        add(TileKind::Pipe, mask);
    }
    add(TileKind::Girder, 0);
    add(TileKind::Girder, 1);
    for (int i = 0; i < 3; ++i) {
        add(TileKind::Grate, 0);
    }
    for (int i = 0; i < 3; ++i) {
        add(TileKind::Lamp, 0);
    }
    for (int root = 0; root < 4; ++root) {
        add(TileKind::Crystal, root);
    }
    for (int i = 0; i < 3; ++i) {
        add(TileKind::Debris, 0);
    }
    for (int root = 0; root < 4; ++root) {
        add(TileKind::Growth, root);
    }
    add(TileKind::Turret, 0);
    add(TileKind::Turret, 1);

    const Theme& theme = THEMES[static_cast<size_t>(sector)];
    for (size_t i = 0;
         recipes.size() < static_cast<size_t>(demoTileCounts[static_cast<size_t>(sector)]); ++i) {
        const TileKind kind = theme.extras[i % theme.extras.size()];
        const int made = variants[static_cast<size_t>(kind)];
        const int parameter = kind == TileKind::Crystal || kind == TileKind::Growth ? made % 4
                              : kind == TileKind::Turret                            ? made % 2
                                                                                    : 0;
        add(kind, parameter);
    }
    return recipes;
}

} // namespace

DemoTileSet makeDemoTileSet(int sector) {
    DemoTileSet set;
    const Theme& theme = THEMES[static_cast<size_t>(sector)];
    const std::vector<TileRecipe> recipes = sectorRecipes(sector);
    for (size_t i = 0; i < recipes.size(); ++i) {
        const TileRecipe& recipe = recipes[i];
        // A variant with few random choices can come out as an earlier tile; it is drawn again
        // from other seeds, so that the set offers no tile twice.
        TileColours tile = drawTile(theme, sector, recipe, 0);
        for (int attempt = 1;
             attempt < 16 && std::find(set.tiles.begin(), set.tiles.end(), tile) != set.tiles.end();
             ++attempt) {
            tile = drawTile(theme, sector, recipe, attempt);
        }
        set.tiles.push_back(tile);
        set.numbers[static_cast<size_t>(recipe.kind)][static_cast<size_t>(recipe.parameter)]
            .push_back(static_cast<uint16_t>(i));
    }
    return set;
}

} // namespace rovan
