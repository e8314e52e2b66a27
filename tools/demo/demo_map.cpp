/*
 * Builds each sector's level map from a fixed seed. planSegments cuts the rows into stretches,
 * from a starting canyon at the bottom to a gate and a station at the top. layWalls then sets the
 * side walls row by row, and each stretch's add function places islands, rocks, blocks, barriers,
 * pipes or girders. decorate adds growths and lamps beside walls, and makeDemoMap turns the Plan
 * into tile numbers. Every step shares one DemoRandom and one Plan, so changing the order of calls
 * or how many values a step draws changes every cell made after it.
 */
#include "demo/demo_tiles.h"

#include <algorithm>

namespace rovan {
namespace {

// Open cells are free; Wall and Block both count as solid, but only Wall cells get shaped wall
// tiles and roots for growths, while Block cells become plates or grates.
enum class Ground : uint8_t { Open, Wall, Block };

// The level before it becomes tile numbers: what lies in each cell.
struct Plan {
    // Value-initialised, so every cell starts Open (the first enumerator) with no pipe and no
    // tile.
    std::array<Ground, MAP_CELL_COUNT> ground{};
    // Bits are SIDE_* values; they only reach the map for Open cells, and there they win over
    // `tile`.
    std::array<uint8_t, MAP_CELL_COUNT> pipe{}; // the sides a pipe in the cell connects
    std::array<int, MAP_CELL_COUNT> tile{};     // a tile chosen for an open cell, 0: none

    // at() does no bounds check, so each caller tests inside() first, as solid() and vacant() do.
    static bool inside(int row, int column) {
        return row >= 0 && row < MAP_ROWS && column >= 0 && column < MAP_COLUMNS;
    }
    static size_t at(int row, int column) {
        return static_cast<size_t>(row) * MAP_COLUMNS + static_cast<size_t>(column);
    }

    Ground groundAt(int row, int column) const { return ground[at(row, column)]; }
    // Beyond the map's sides, top and bottom counts as solid.
    bool solid(int row, int column) const {
        // Treating the outside as solid makes edge walls get side bits toward it and stops pipes
        // at the map edge.
        return !inside(row, column) || groundAt(row, column) != Ground::Open;
    }
    // Open and holding nothing yet.
    bool vacant(int row, int column) const {
        return inside(row, column) && groundAt(row, column) == Ground::Open &&
               pipe[at(row, column)] == 0 && tile[at(row, column)] == 0;
    }
};

// The stretches a level is made of.
enum class Stretch : uint8_t {
    Canyon,    // walls of varying width on both sides
    Narrows,   // thick walls that leave a winding passage
    Field,     // hardly any wall, floating rocks
    Islands,   // lumps of wall in the middle
    Station,   // built blocks with turrets, piped to the walls
    Gate,      // a barrier across with a gap
    Pipeworks, // pipes and girders across the open space
};

struct SectorStyle {
    // A kind listed twice is drawn twice as often, before planSegments rejects a repeat of the
    // stretch before it.
    std::array<Stretch, 6> stretches; // drawn from at random
    // One of the two is chosen each time, so listing the same kind twice means only that kind
    // grows.
    std::array<TileKind, 2> growths;  // what grows on the walls
    // Chance per vacant cell beside a wall; lampRate is only tried when this chance fails.
    double growthRate;
    double lampRate;
};

// Indexed by sector, so `sector` must be 0 to 4.
const std::array<SectorStyle, DEMO_SECTOR_COUNT> STYLES = {{
    {{Stretch::Canyon, Stretch::Field, Stretch::Islands, Stretch::Narrows, Stretch::Canyon,
      Stretch::Station},
     {TileKind::Crystal, TileKind::Crystal},
     0.08,
     0.02},
    {{Stretch::Station, Stretch::Pipeworks, Stretch::Gate, Stretch::Canyon, Stretch::Station,
      Stretch::Narrows},
     {TileKind::Crystal, TileKind::Growth},
     0.02,
     0.07},
    {{Stretch::Canyon, Stretch::Narrows, Stretch::Islands, Stretch::Canyon, Stretch::Field,
      Stretch::Narrows},
     {TileKind::Growth, TileKind::Growth},
     0.16,
     0.02},
    {{Stretch::Canyon, Stretch::Islands, Stretch::Field, Stretch::Narrows, Stretch::Islands,
      Stretch::Pipeworks},
     {TileKind::Crystal, TileKind::Growth},
     0.14,
     0.02},
    {{Stretch::Station, Stretch::Gate, Stretch::Pipeworks, Stretch::Narrows, Stretch::Station,
      Stretch::Gate},
     {TileKind::Crystal, TileKind::Growth},
     0.02,
     0.06},
}};

// `numbers` must not be empty, since its size is passed to below() and the result used as an
// index.
int pick(DemoRandom& random, const std::vector<uint16_t>& numbers) {
    return numbers[static_cast<size_t>(random.below(static_cast<int>(numbers.size())))];
}

// Expects one of the steps to be zero; a row step wins, and (0, 0) gives west.
int sideToward(int dRow, int dColumn) {
    if (dRow < 0) {
        return SIDE_NORTH;
    }
    if (dRow > 0) {
        return SIDE_SOUTH;
    }
    return dColumn > 0 ? SIDE_EAST : SIDE_WEST;
}

// Any value other than north, south or east maps to east.
int oppositeSide(int side) {
    return side == SIDE_NORTH   ? SIDE_SOUTH
           : side == SIDE_SOUTH ? SIDE_NORTH
           : side == SIDE_EAST  ? SIDE_WEST
                                : SIDE_EAST;
}

// Lays a pipe from (row, column) in one direction through open cells. It goes into the solid
// cell it meets (and into one behind its start), and ends in a cap when it runs out of length.
// Crossing another pipe joins the two.
void runPipe(Plan& plan, int row, int column, int dRow, int dColumn, int maxLength) {
    // Example: heading east from a cell whose west neighbour is wall, the first cell gets
    // WEST|EAST and every later cell the same, until the cell before the next wall, which gets
    // WEST|EAST and stops.
    const int forward = sideToward(dRow, dColumn);
    const int back = oppositeSide(forward);
    int r = row;
    int c = column;
    for (int length = 0; length < maxLength; ++length) {
        // A solid cell or one holding a tile ends the run without a pipe in it.
        if (plan.solid(r, c) || plan.tile[Plan::at(r, c)] != 0) {
            break;
        }
        uint8_t& here = plan.pipe[Plan::at(r, c)];
        // The first cell only connects backwards when the cell behind is solid, so a pipe started
        // beside a block or wall is joined to it.
        if (length > 0 || plan.solid(r - dRow, c - dColumn)) {
            here = static_cast<uint8_t>(here | back);
        }
        const int nr = r + dRow;
        const int nc = c + dColumn;
        // Stopping here leaves out the forward bit, so the cell has one connection and is drawn as
        // a capped end.
        if (length + 1 == maxLength || (!plan.solid(nr, nc) && plan.tile[Plan::at(nr, nc)] != 0)) {
            break; // a cap
        }
        here = static_cast<uint8_t>(here | forward);
        // The forward bit is already set, so the pipe is drawn running into the wall; the wall
        // cell itself gets no bits.
        if (plan.solid(nr, nc)) {
            break; // into the wall
        }
        r = nr;
        c = nc;
    }
}

// A girder across the open cells of a row, from wall to wall.
void layGirder(Plan& plan, const DemoTileSet& tiles, int row) {
    // Only vacant cells are taken, so pipes, turrets and other tiles already in the row are kept;
    // the first parameter-0 girder tile is the horizontal one.
    for (int c = 0; c < MAP_COLUMNS; ++c) {
        if (plan.vacant(row, c)) {
            plan.tile[Plan::at(row, c)] = tiles.of(TileKind::Girder, 0).front();
        }
    }
}

// The first and last open column of a row (first > last when it has none).
void openSpan(const Plan& plan, int row, int& first, int& last) {
    // Columns between `first` and `last` can still be solid, such as islands or boulders.
    first = 0;
    while (first < MAP_COLUMNS && plan.solid(row, first)) {
        ++first;
    }
    last = MAP_COLUMNS - 1;
    while (last >= 0 && plan.solid(row, last)) {
        --last;
    }
}

struct Segment {
    Stretch stretch;
    int top;    // first row
    int bottom; // last row
};

// The walls of each row: widths that wander towards targets the stretch allows.
void layWalls(Plan& plan, const std::vector<Segment>& segments, DemoRandom& random) {
    // Widths and targets carry on across segments, so walls change smoothly from one stretch into
    // the next.
    int left = 3;
    int right = 3;
    int targetLeft = 3;
    int targetRight = 3;
    int hold = 0;
    for (const Segment& segment : segments) {
        // Rows are walked bottom to top, the order the segments were planned in.
        for (int row = segment.bottom; row >= segment.top; --row) {
            // Targets are redrawn every hold + 1 rows: with hold 2 the walk redraws on rows 0, 3,
            // 6 and so on.
            if (hold-- <= 0) {
                hold = random.between(1, 3);
                switch (segment.stretch) {
                case Stretch::Narrows: {
                    // The two targets add up to 20 - gap, e.g. gap 6 and left 5 give right 9.
                    const int gap = random.between(5, 8);
                    targetLeft = random.between(3, 20 - gap - 3);
                    targetRight = 20 - gap - targetLeft;
                    break;
                }
                case Stretch::Field:
                    targetLeft = random.between(0, 2);
                    targetRight = random.between(0, 2);
                    break;
                case Stretch::Islands:
                    targetLeft = random.between(1, 3);
                    targetRight = random.between(1, 3);
                    break;
                case Stretch::Station:
                case Stretch::Pipeworks:
                    targetLeft = random.between(2, 3);
                    targetRight = random.between(2, 3);
                    break;
                default:
                    targetLeft = random.between(2, 5);
                    targetRight = random.between(2, 5);
                    break;
                }
            }
            // Each side moves at most one column per row toward its target, e.g. from 3 to 7 takes
            // four rows, if the target does not change first.
            left += (targetLeft > left) - (targetLeft < left);
            right += (targetRight > right) - (targetRight < right);
            for (int c = 0; c < MAP_COLUMNS; ++c) {
                // Only sets Wall and never clears it; a left width of 3 walls columns 0 to 2.
                if (c < left || c >= MAP_COLUMNS - right) {
                    plan.ground[Plan::at(row, c)] = Ground::Wall;
                }
            }
        }
    }
}

void addIslands(Plan& plan, const Segment& segment, DemoRandom& random) {
    const int count = random.between(2, 4);
    const int rows = segment.bottom - segment.top + 1;
    for (int k = 0; k < count; ++k) {
        // Island k sits at fraction (k + 0.5) / count down the segment, moved up to two rows
        // either way, so 3 islands in 30 rows centre near rows 5, 15 and 25 of it.
        const double centreRow = segment.top + (k + 0.5) * rows / count + random.between(-2, 2);
        const double centreColumn = random.between(6, 13) + 0.5;
        const double halfWidth = 1.0 + random.unit() * 2.0;
        const double halfHeight = 1.0 + random.unit() * 2.5;
        // The segment's first and last rows and the outer three columns are left alone, so islands
        // do not touch neighbouring stretches.
        for (int r = segment.top + 1; r < segment.bottom; ++r) {
            for (int c = 3; c < MAP_COLUMNS - 3; ++c) {
                const double dr = (r + 0.5 - centreRow) / halfHeight;
                const double dc = (c + 0.5 - centreColumn) / halfWidth;
                // A fresh random threshold per cell makes the ellipse's edge ragged; one value is
                // drawn for every cell, whatever it already holds.
                if (dr * dr + dc * dc < 1.0 + (random.unit() - 0.5) * 0.5) {
                    plan.ground[Plan::at(r, c)] = Ground::Wall;
                }
            }
        }
    }
}

void addField(Plan& plan, const DemoTileSet& tiles, const Segment& segment, DemoRandom& random) {
    for (int r = segment.top; r <= segment.bottom; ++r) {
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            if (!plan.vacant(r, c)) {
                continue;
            }
            // The boulder chance is only drawn when the debris chance fails, so about 1.1% of
            // vacant cells become boulders.
            if (random.chance(0.05)) {
                plan.tile[Plan::at(r, c)] = pick(random, tiles.of(TileKind::Debris));
            } else if (random.chance(0.012)) {
                plan.ground[Plan::at(r, c)] = Ground::Wall; // a boulder
            }
        }
    }
}

// A block of plates with turrets on it and pipes to the walls on both sides.
void addBlock(Plan& plan, const DemoTileSet& tiles, int top, int left, int width, int height,
              DemoRandom& random) {
    for (int r = top; r < top + height; ++r) {
        for (int c = left; c < left + width; ++c) {
            if (Plan::inside(r, c)) {
                plan.ground[Plan::at(r, c)] = Ground::Block;
                // Clearing pipe and tile keeps earlier pipes or decorations from surviving inside
                // the block.
                plan.pipe[Plan::at(r, c)] = 0;
                plan.tile[Plan::at(r, c)] = 0;
            }
        }
    }
    for (int c = left; c < left + width; ++c) {
        if (random.chance(0.3) && plan.vacant(top - 1, c)) {
            // Parameter 0 turrets point up from the top face; parameter 1 turrets hang below the
            // bottom face.
            plan.tile[Plan::at(top - 1, c)] = pick(random, tiles.of(TileKind::Turret, 0));
        }
        if (random.chance(0.2) && plan.vacant(top + height, c)) {
            plan.tile[Plan::at(top + height, c)] = pick(random, tiles.of(TileKind::Turret, 1));
        }
    }
    const int pipeRow = top + random.below(height);
    // The cell behind this start is the block, so the pipe's first cell connects into it and runs
    // west to a wall or a tile.
    runPipe(plan, pipeRow, left - 1, 0, -1, MAP_COLUMNS);
    if (random.chance(0.7)) {
        runPipe(plan, top + random.below(height), left + width, 0, 1, MAP_COLUMNS);
    }
}

void addStation(Plan& plan, const DemoTileSet& tiles, const Segment& segment, DemoRandom& random) {
    const int count = random.between(1, 3);
    const int rows = segment.bottom - segment.top + 1;
    for (int k = 0; k < count; ++k) {
        const int height = random.between(2, 4);
        const int width = random.between(2, 6);
        // Blocks are spread over `count` equal bands of the segment, each starting at least two
        // rows below the band's top.
        const int top = segment.top + 2 + k * rows / count +
                        random.below(std::max(1, rows / count - height - 3));
        int first = 0;
        int last = 0;
        openSpan(plan, top, first, last);
        // Only the open span of the block's top row is measured; when it cannot hold the block
        // with room to spare, that block is skipped.
        const int room = last - first + 1 - width - 2;
        if (room < 1) {
            continue;
        }
        addBlock(plan, tiles, top, first + 1 + random.below(room), width, height, random);
    }
}

void addGate(Plan& plan, const DemoTileSet& tiles, const Segment& segment, DemoRandom& random) {
    // The barrier fills rows band and band + 1; the row above gets lights and turrets pointing up,
    // the row two below turrets pointing down.
    const int band = (segment.top + segment.bottom) / 2;
    int first = 0;
    int last = 0;
    openSpan(plan, band, first, last);
    const int gapWidth = random.between(3, 4);
    // A span narrower than the gap plus two columns gets no barrier at all.
    if (last - first + 1 < gapWidth + 2) {
        return;
    }
    // Keeps at least one barrier column between the first open column and the gap.
    const int gap = first + 1 + random.below(last - first - gapWidth);
    for (int r = band; r <= band + 1; ++r) {
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            if ((c < gap || c >= gap + gapWidth) && !plan.solid(r, c)) {
                plan.ground[Plan::at(r, c)] = Ground::Block;
                plan.pipe[Plan::at(r, c)] = 0;
                plan.tile[Plan::at(r, c)] = 0;
            }
        }
    }
    // Lights beside the gap, turrets on the barrier.
    for (const int c : {gap - 1, gap + gapWidth}) {
        if (plan.vacant(band - 1, c)) {
            plan.tile[Plan::at(band - 1, c)] = pick(random, tiles.of(TileKind::Lamp));
        }
    }
    for (int c = 0; c < MAP_COLUMNS; ++c) {
        if (random.chance(0.2) && plan.vacant(band - 1, c)) {
            plan.tile[Plan::at(band - 1, c)] = pick(random, tiles.of(TileKind::Turret, 0));
        }
        if (random.chance(0.15) && plan.vacant(band + 2, c)) {
            plan.tile[Plan::at(band + 2, c)] = pick(random, tiles.of(TileKind::Turret, 1));
        }
    }
}

void addPipeworks(Plan& plan, const DemoTileSet& tiles, const Segment& segment,
                  DemoRandom& random) {
    const int rows = segment.bottom - segment.top + 1;
    const int across = random.between(2, 4);
    for (int k = 0; k < across; ++k) {
        // Horizontal runs stay off the segment's first and last rows.
        const int row = segment.top + 1 + random.below(rows - 2);
        if (random.chance(0.3)) {
            layGirder(plan, tiles, row);
            continue;
        }
        int first = 0;
        int last = 0;
        openSpan(plan, row, first, last);
        // The run starts at the first open column, whose western neighbour is solid, so it is
        // joined to the wall and goes east.
        runPipe(plan, row, first, 0, 1, MAP_COLUMNS);
    }
    const int down = random.between(1, 2);
    for (int k = 0; k < down; ++k) {
        const int column = random.between(6, 13);
        const int start = segment.top + random.below(rows / 2);
        // Downward pipes start in the upper half of the segment; a start cell that is solid or
        // holds a tile lays nothing.
        runPipe(plan, start, column, 1, 0, random.between(rows / 3, rows));
    }
}

// Crystals and growths on the walls, lamps here and there.
void decorate(Plan& plan, const DemoTileSet& tiles, const SectorStyle& style, DemoRandom& random) {
    for (int r = 0; r < MAP_ROWS; ++r) {
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            if (!plan.vacant(r, c)) {
                continue;
            }
            // The side the growth would be rooted on: 0 south, 1 north, 2 west, 3 east.
            int root = -1;
            if (plan.inside(r, c - 1) && plan.groundAt(r, c - 1) == Ground::Wall) {
                root = 2;
            } else if (plan.inside(r, c + 1) && plan.groundAt(r, c + 1) == Ground::Wall) {
                root = 3;
            } else if (plan.inside(r + 1, c) && plan.groundAt(r + 1, c) == Ground::Wall) {
                root = 0;
            } else if (plan.inside(r - 1, c) && plan.groundAt(r - 1, c) == Ground::Wall) {
                root = 1;
            }
            // The growth chance is only drawn for cells beside a wall, and the lamp chance only
            // when it fails.
            if (root >= 0 && random.chance(style.growthRate)) {
                const TileKind kind = style.growths[static_cast<size_t>(random.below(2))];
                plan.tile[Plan::at(r, c)] = pick(random, tiles.of(kind, root));
            } else if (root >= 0 && random.chance(style.lampRate)) {
                plan.tile[Plan::at(r, c)] = pick(random, tiles.of(TileKind::Lamp));
            }
        }
    }
}

std::vector<Segment> planSegments(int sector, DemoRandom& random) {
    const SectorStyle& style = STYLES[static_cast<size_t>(sector)];
    std::vector<Segment> segments;
    // The ship starts at the bottom, in a canyon; the level ends at the top with a station
    // behind a gate.
    int bottom = MAP_ROWS - 1;
    // The start canyon takes the bottom 16 rows.
    segments.push_back({Stretch::Canyon, bottom - 15, bottom});
    bottom -= 16;
    constexpr int END_ROWS = 26;
    Stretch previous = Stretch::Canyon;
    // The top 26 rows are kept for the fixed gate and station.
    while (bottom >= END_ROWS) {
        Stretch stretch = previous;
        // Redrawing until the stretch differs from the previous one never ends for a style that
        // lists only one kind; every style shown has several.
        while (stretch == previous) {
            stretch = style.stretches[static_cast<size_t>(random.below(6))];
        }
        int length = stretch == Stretch::Gate ? random.between(8, 10) : random.between(18, 32);
        length = std::min(length, bottom - END_ROWS + 1);
        // The rows left after each stretch are either none or at least 8. Example: with 15 rows
        // left and a length of 10, only 5 would remain, so the stretch takes all 15.
        if (bottom - length + 1 - END_ROWS < 8) {
            length = bottom - END_ROWS + 1; // no stretch shorter than 8 rows at the end
        }
        segments.push_back({stretch, bottom - length + 1, bottom});
        bottom -= length;
        previous = stretch;
    }
    segments.push_back({Stretch::Gate, 16, END_ROWS - 1});
    segments.push_back({Stretch::Station, 0, 15});
    return segments;
}

} // namespace

LevelMap makeDemoMap(int sector, const DemoTileSet& tiles) {
    // Each sector has its own fixed seed, so every build gives the same map.
    DemoRandom random{0x5EC7000U + static_cast<uint32_t>(sector) * 7919U};
    const SectorStyle& style = STYLES[static_cast<size_t>(sector)];
    Plan plan;
    const std::vector<Segment> segments = planSegments(sector, random);
    // Walls come first because the features measure open spans and test solid cells that layWalls
    // sets.
    layWalls(plan, segments, random);
    for (const Segment& segment : segments) {
        switch (segment.stretch) {
        case Stretch::Islands:
            addIslands(plan, segment, random);
            break;
        case Stretch::Field:
            addField(plan, tiles, segment, random);
            break;
        case Stretch::Station:
            addStation(plan, tiles, segment, random);
            break;
        case Stretch::Gate:
            addGate(plan, tiles, segment, random);
            break;
        case Stretch::Pipeworks:
            addPipeworks(plan, tiles, segment, random);
            break;
        case Stretch::Narrows:
            if (random.chance(0.6)) {
                // The row is drawn only when the chance passes, and keeps two rows clear of each
                // end of the stretch.
                layGirder(plan, tiles, random.between(segment.top + 2, segment.bottom - 2));
            }
            break;
        case Stretch::Canyon:
            break;
        }
    }
    // Decoration runs last so growths and lamps only fill cells still vacant after every feature.
    decorate(plan, tiles, style, random);

    LevelMap map{};
    clearLevelMap(map);
    for (int r = 0; r < MAP_ROWS; ++r) {
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            const size_t i = Plan::at(r, c);
            int tile = 0;
            switch (plan.ground[i]) {
            case Ground::Wall: {
                // Each bit marks a solid neighbour, including outside the map; a wall whose only
                // open neighbour is east gets NORTH|SOUTH|WEST and one of its looks.
                const int sides = (plan.solid(r - 1, c) ? SIDE_NORTH : 0) |
                                  (plan.solid(r, c + 1) ? SIDE_EAST : 0) |
                                  (plan.solid(r + 1, c) ? SIDE_SOUTH : 0) |
                                  (plan.solid(r, c - 1) ? SIDE_WEST : 0);
                // Wall cells with solid on all four sides take an uncut fill tile 45% of the time,
                // otherwise the mask-15 wall tile.
                tile = sides == 15 && random.chance(0.45)
                           ? pick(random, tiles.of(TileKind::WallFill))
                           : pick(random, tiles.of(TileKind::Wall, sides));
                break;
            }
            case Ground::Block:
                // 10% of block cells are grates. Half of the rest use the first plain plate and
                // the others any plate, so the plain plate appears most often.
                if (random.chance(0.1)) {
                    tile = pick(random, tiles.of(TileKind::Grate));
                } else if (random.chance(0.5)) {
                    tile = tiles.of(TileKind::Plate).front();
                } else {
                    tile = pick(random, tiles.of(TileKind::Plate));
                }
                break;
            case Ground::Open:
                // Pipe bits win over a chosen tile, using the first tile drawn for that connection
                // mask.
                tile = plan.pipe[i] != 0 ? tiles.of(TileKind::Pipe, plan.pipe[i]).front()
                                         : plan.tile[i];
                break;
            }
            // The tile number is stored shifted by MAP_TILE_SHIFT, leaving the bits below that
            // shift zero.
            map.cells[i] = static_cast<uint16_t>(tile << MAP_TILE_SHIFT);
        }
    }
    return map;
}

} // namespace rovan
