/*
 * Converts a level map, whose cells pack a tile index in their high bits and attribute bits below
 * it, to and from an in-memory TMX map with a "tiles" and an "attributes" tileset and layer of the
 * same names. levelToTmx builds both tilesets and both layers from the cells, and
 * makeAttributeSheet draws the image the "attributes" tileset points at, one 16 x 16 picture per
 * value. tmxToLevel goes the other way through levelOfMap, which checks the whole edited map
 * before it packs any cell. It refuses with a reason, and it only warns about content that a level
 * cannot hold.
 */
#include "formats/level_tmx.h"

#include "formats/tile_set.h"

#include <algorithm>
#include <cstdio>

namespace rovan {
namespace {

// A tileset of `count` 16 x 16 tiles in one image, `columns` tiles a row, every row full.
TmxTileset gridTileset(uint32_t firstGid, const char* name, int count, int columns,
                       const std::string& image) {
    TmxTileset tileset;
    tileset.firstGid = firstGid;
    tileset.name = name;
    tileset.tileWidth = TILE_SIZE_PX;
    tileset.tileHeight = TILE_SIZE_PX;
    tileset.tileCount = count;
    tileset.columns = columns;
    tileset.image = image;
    tileset.imageWidth = columns * TILE_SIZE_PX;
    // Integer division gives the number of full rows; for example, 64 tiles in 8 columns give 8
    // rows, so 128 pixels.
    tileset.imageHeight = count / columns * TILE_SIZE_PX;
    return tileset;
}

// Returns the first tileset with that name, or nullptr, as a pointer into tmx.tilesets that stays
// valid only while that vector is unchanged.
const TmxTileset* findTileset(const TmxMap& tmx, const char* name) {
    for (const TmxTileset& tileset : tmx.tilesets) {
        if (tileset.name == name) {
            return &tileset;
        }
    }
    return nullptr;
}

// Returns the first layer of that name, or nullptr; the pointer is compared by address in
// levelOfMap to pass over the two level layers.
const TmxLayer* findLayer(const TmxMap& tmx, const char* name) {
    for (const TmxLayer& layer : tmx.layers) {
        if (layer.name == name) {
            return &layer;
        }
    }
    return nullptr;
}

// Cells are stored row by row, so with MAP_COLUMNS 20 cell 45 lies in row 2, column 5.
std::string cellName(const std::string& layer, size_t cell) {
    return "layer \"" + layer + "\", " +
           cellPosition(static_cast<int>(cell / MAP_COLUMNS), static_cast<int>(cell % MAP_COLUMNS));
}

// The attribute sheet's colours: none marked, the frame, a bit set, a bit clear.
constexpr uint8_t ATTRIBUTE_BLANK = 0;
// These are indices into the sheet palette set in makeAttributeSheet: black, grey, yellow and dark
// grey in that order.
constexpr uint8_t ATTRIBUTE_FRAME = 1;
constexpr uint8_t ATTRIBUTE_SET = 2;
constexpr uint8_t ATTRIBUTE_CLEAR = 3;

} // namespace

// The column is printed as x and the row as y, and the row is repeated one-based; row 0, column 3
// gives "x 3, y 0 (row 001/300 in the editor)".
std::string cellPosition(int row, int column) {
    char text[64] = {};
    std::snprintf(text, sizeof text, "x %d, y %d (row %03d/%03d in the editor)", column, row,
                  row + 1, MAP_ROWS);
    return text;
}

// True only for the two layer names that levelToTmx writes and levelOfMap reads back.
bool isLevelLayer(const std::string& name) {
    return name == TMX_TILES_NAME || name == TMX_ATTRIBUTES_NAME;
}

// Every cell gets a tile gid, tile 0 included, so the tile layer has no empty cells. An attribute
// value of 0 is written as gid 0, an empty cell. Any other value v becomes the tileset's tile v,
// which is the picture makeAttributeSheet draws for v.
TmxMap levelToTmx(const LevelMap& map, const std::string& tilesImage,
                  const std::string& attributesImage) {
    TmxMap tmx;
    tmx.width = MAP_COLUMNS;
    tmx.height = MAP_ROWS;
    tmx.tileWidth = TILE_SIZE_PX;
    tmx.tileHeight = TILE_SIZE_PX;

    tmx.tilesets.push_back(gridTileset(TMX_TILES_FIRST_GID, TMX_TILES_NAME, MAP_TILE_LIMIT,
                                       TILE_SHEET_COLUMNS, tilesImage));
    tmx.tilesets.push_back(gridTileset(TMX_ATTRIBUTES_FIRST_GID, TMX_ATTRIBUTES_NAME,
                                       TMX_ATTRIBUTE_VALUES, TMX_ATTRIBUTE_COLUMNS,
                                       attributesImage));

    TmxLayer tileLayer;
    tileLayer.name = TMX_TILES_NAME;
    tileLayer.width = MAP_COLUMNS;
    tileLayer.height = MAP_ROWS;
    // The copy is taken before any gids are added, so both layers share the size and only the name
    // and visibility differ.
    TmxLayer attributeLayer = tileLayer;
    attributeLayer.name = TMX_ATTRIBUTES_NAME;
    attributeLayer.visible = false;
    tileLayer.gids.reserve(map.cells.size());
    attributeLayer.gids.reserve(map.cells.size());
    for (const uint16_t cell : map.cells) {
        tileLayer.gids.push_back(TMX_TILES_FIRST_GID + (cell >> MAP_TILE_SHIFT));
        const uint32_t bits = cell & MAP_ATTRIBUTE_MASK;
        attributeLayer.gids.push_back(bits == 0 ? 0 : TMX_ATTRIBUTES_FIRST_GID + bits);
    }
    tmx.layers.push_back(std::move(tileLayer));
    tmx.layers.push_back(std::move(attributeLayer));
    return tmx;
}

// Value v is drawn in column v % TMX_ATTRIBUTE_COLUMNS and row v / TMX_ATTRIBUTE_COLUMNS of the
// sheet, the same order in which gid minus firstGid is read back.
AttributeSheet makeAttributeSheet() {
    AttributeSheet sheet;
    sheet.width = TMX_ATTRIBUTE_COLUMNS * TILE_SIZE_PX;
    sheet.height = TMX_ATTRIBUTE_VALUES / TMX_ATTRIBUTE_COLUMNS * TILE_SIZE_PX;
    sheet.indices.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height),
                         ATTRIBUTE_BLANK);
    sheet.palette = {{0, 0, 0}, {128, 128, 128}, {255, 255, 0}, {48, 48, 48}};
    const auto set = [&](int x, int y, uint8_t index) {
        sheet.indices[static_cast<size_t>(y) * static_cast<size_t>(sheet.width) +
                      static_cast<size_t>(x)] = index;
    };
    // Value 0 is no attribute at all and stays blank. The others: a frame, and the six bits as
    // 3 x 3 squares in two rows of three, bit 0 at the top left.
    for (int value = 1; value < TMX_ATTRIBUTE_VALUES; ++value) {
        const int left = value % TMX_ATTRIBUTE_COLUMNS * TILE_SIZE_PX;
        const int top = value / TMX_ATTRIBUTE_COLUMNS * TILE_SIZE_PX;
        for (int i = 0; i < TILE_SIZE_PX; ++i) {
            set(left + i, top, ATTRIBUTE_FRAME);
            set(left + i, top + TILE_SIZE_PX - 1, ATTRIBUTE_FRAME);
            set(left, top + i, ATTRIBUTE_FRAME);
            set(left + TILE_SIZE_PX - 1, top + i, ATTRIBUTE_FRAME);
        }
        for (int bit = 0; bit < 6; ++bit) {
            const uint8_t colour = (value & (1 << bit)) != 0 ? ATTRIBUTE_SET : ATTRIBUTE_CLEAR;
            // The squares start 3, 7 and 11 pixels from the left and 4 or 9 from the top, so bit 4
            // fills pixels 7 to 9 across and 9 to 11 down, inside the one-pixel frame.
            const int x0 = left + 3 + (bit % 3) * 4;
            const int y0 = top + 4 + (bit / 3) * 5;
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 3; ++x) {
                    set(x0 + x, y0 + y, colour);
                }
            }
        }
    }
    return sheet;
}

namespace {

// tmxToLevel, with the reason of a refusal in `why`.
bool levelOfMap(const TmxMap& tmx, const LevelImport& import, LevelMap& out, std::string& why,
                std::vector<std::string>& warnings) {
    // The warnings are cleared first, so after the call they describe only this map.
    warnings.clear();
    // keepAttributes has no effect when there is no current map, and the missing layer is then
    // refused.
    const LevelMap* keepAttributesFrom = import.keepAttributes ? import.current : nullptr;
    if (tmx.infinite) {
        why = "the map is infinite; a level is 20 x 300 cells";
        return false;
    }
    if (tmx.width != MAP_COLUMNS || tmx.height != MAP_ROWS) {
        why = "the map is " + std::to_string(tmx.width) + " x " + std::to_string(tmx.height) +
              " cells; a level is 20 x 300";
        return false;
    }
    if (tmx.tileWidth != TILE_SIZE_PX || tmx.tileHeight != TILE_SIZE_PX) {
        why = "the map's cells are " + std::to_string(tmx.tileWidth) + " x " +
              std::to_string(tmx.tileHeight) + " pixels, not 16 x 16";
        return false;
    }
    const TmxTileset* tiles = findTileset(tmx, TMX_TILES_NAME);
    if (tiles == nullptr) {
        why = "the map has no tileset named \"tiles\"";
        return false;
    }
    if (tiles->tileWidth != TILE_SIZE_PX || tiles->tileHeight != TILE_SIZE_PX) {
        why = "the tiles of tileset \"tiles\" are " + std::to_string(tiles->tileWidth) + " x " +
              std::to_string(tiles->tileHeight) + " pixels, not 16 x 16";
        return false;
    }
    const TmxLayer* tileLayer = findLayer(tmx, TMX_TILES_NAME);
    if (tileLayer == nullptr) {
        why = "the map has no layer named \"tiles\"";
        return false;
    }
    const TmxLayer* attributeLayer = findLayer(tmx, TMX_ATTRIBUTES_NAME);
    const TmxTileset* attributes = findTileset(tmx, TMX_ATTRIBUTES_NAME);
    if (attributeLayer == nullptr && keepAttributesFrom == nullptr) {
        why = "the map has no layer named \"attributes\"; its six bits would be lost (keep the "
              "current ones with --keep-attributes)";
        return false;
    }
    if (attributeLayer != nullptr && attributes == nullptr) {
        why = "the map has a layer \"attributes\" but no tileset named \"attributes\"";
        return false;
    }
    // Checking the gids count against the cell count here is what keeps the indexing by cell
    // further down within each layer.
    for (const TmxLayer* layer : {tileLayer, attributeLayer}) {
        if (layer != nullptr && (layer->width != MAP_COLUMNS || layer->height != MAP_ROWS ||
                                 layer->gids.size() != out.cells.size())) {
            why = "layer \"" + layer->name + "\" is " + std::to_string(layer->width) + " x " +
                  std::to_string(layer->height) + " cells, not 20 x 300";
            return false;
        }
    }
    // A painting on any further tile layer would be lost: refused, unless passed over on purpose.
    for (const TmxLayer& layer : tmx.layers) {
        // A layer is passed over when it is one of the two level layers, when nothing is painted
        // on it (firstPainted < 0), or when it is named in ignoredLayers.
        if (&layer == tileLayer || &layer == attributeLayer || layer.firstPainted < 0 ||
            std::find(import.ignoredLayers.begin(), import.ignoredLayers.end(), layer.name) !=
                import.ignoredLayers.end()) {
            continue;
        }
        const auto cell = static_cast<size_t>(layer.firstPainted);
        // Clamped so that a zero-width layer cannot divide by zero.
        const int width = std::max(layer.width, 1);
        why = "layer \"" + layer.name + "\" holds a painted cell at " +
              cellPosition(static_cast<int>(cell / static_cast<size_t>(width)),
                           static_cast<int>(cell % static_cast<size_t>(width))) +
              ", and a level keeps only the layers \"tiles\" and \"attributes\" (pass it over "
              "with --ignore-layer " +
              layer.name + ")";
        return false;
    }
    // Other layers and custom properties only add warnings; they never refuse the map.
    for (const TmxOtherLayer& other : tmx.otherLayers) {
        warnings.push_back(other.kind + " \"" + other.name +
                           "\" cannot be kept in map.cmp; it is passed over");
    }
    for (const std::string& holder : tmx.propertyHolders) {
        warnings.push_back("the custom properties of " + holder +
                           " cannot be kept in map.cmp; they are passed over");
    }

    // The cells are built in a local and copied to out only at the end, so a refusal partway
    // through leaves out as it was.
    LevelMap result{};
    // One past the tileset's last gid; a negative tileCount counts as 0, so every nonzero gid is
    // then refused.
    const uint32_t tilesEnd =
        tiles->firstGid + static_cast<uint32_t>(std::max(tiles->tileCount, 0));
    for (size_t cell = 0; cell < result.cells.size(); ++cell) {
        const uint32_t gid = tileLayer->gids[cell];
        if ((gid & TMX_GID_FLAGS) != 0) {
            why = cellName(TMX_TILES_NAME, cell) + ": a flipped or rotated tile";
            return false;
        }
        uint32_t tile = 0;
        // Gid 0 is an empty cell and is read as tile 0.
        if (gid != 0) {
            if (gid < tiles->firstGid || gid >= tilesEnd) {
                why = cellName(TMX_TILES_NAME, cell) + ": gid " + std::to_string(gid) +
                      " is not a tile of tileset \"tiles\"";
                return false;
            }
            tile = gid - tiles->firstGid;
        }
        if (tile >= static_cast<uint32_t>(MAP_TILE_LIMIT)) {
            why = cellName(TMX_TILES_NAME, cell) + ": tile " + std::to_string(tile) +
                  " is beyond the 1024 a cell can hold";
            return false;
        }
        // A tile the sector lacks stays where map.cmp has it; painted anew, it is a slip.
        const bool heldBefore =
            import.current != nullptr && (import.current->cells[cell] >> MAP_TILE_SHIFT) == tile;
        // A tile that is at or past the sector's tileCount is kept only if the current map already
        // holds that tile at this cell; with tileCount 100, tile 150 passes only where map.cmp has
        // 150.
        if (tile >= static_cast<uint32_t>(std::max(import.tileCount, 0)) && !heldBefore) {
            why = cellName(TMX_TILES_NAME, cell) + ": tile " + std::to_string(tile) +
                  " is not in the sector, whose mods.vga holds " +
                  std::to_string(import.tileCount) + " tiles";
            return false;
        }
        uint32_t bits = 0;
        if (attributeLayer != nullptr) {
            const uint32_t agid = attributeLayer->gids[cell];
            if ((agid & TMX_GID_FLAGS) != 0) {
                why = cellName(TMX_ATTRIBUTES_NAME, cell) + ": a flipped or rotated tile";
                return false;
            }
            if (agid != 0) {
                // After the first test the subtraction cannot wrap, so the second test bounds the
                // value below TMX_ATTRIBUTE_VALUES.
                if (agid < attributes->firstGid ||
                    agid - attributes->firstGid >= static_cast<uint32_t>(TMX_ATTRIBUTE_VALUES)) {
                    why = cellName(TMX_ATTRIBUTES_NAME, cell) + ": gid " + std::to_string(agid) +
                          " is not one of the 64 values of tileset \"attributes\"";
                    return false;
                }
                bits = agid - attributes->firstGid;
            }
        } else {
            // Reached only without an attribute layer, and the check on keepAttributesFrom before
            // this point makes it non-null here.
            bits = keepAttributesFrom->cells[cell] & MAP_ATTRIBUTE_MASK;
        }
        // The tile is below MAP_TILE_LIMIT and the bits are below TMX_ATTRIBUTE_VALUES, which
        // keeps both inside their own fields of the cell.
        result.cells[cell] = static_cast<uint16_t>((tile << MAP_TILE_SHIFT) | bits);
    }
    out = result;
    return true;
}

} // namespace

FileResult tmxToLevel(const TmxMap& tmx, const LevelImport& import, LevelMap& out,
                      std::vector<std::string>& warnings) {
    std::string why;
    // why is filled only on a refusal, where it becomes the damaged-input reason; success returns
    // a default FileResult.
    return levelOfMap(tmx, import, out, why, warnings) ? FileResult{} : damagedInput(why);
}

} // namespace rovan
