// Small fixtures shared by the tests: a temporary working folder, the program's own files and the
// set-up of a screen on the headless display.
#pragma once

#include "formats/tmx.h"

#include "ui/dialog.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace rovan::test {

// A fresh folder named `prefix`, a dash and six random letters or digits, in /tmp (on Windows in
// the root of the drive of the user's folder of temporary files, or where no folder may be made
// there, in that folder), as a UTF-8 path with '/' between folders; "" when none can be made.
std::string makeTemporaryFolder(const std::string& prefix);

// A fresh temporary folder (makeTemporaryFolder) that becomes the current folder; the previous
// current folder comes back and the folder is removed when the object goes. The screens' tests
// expect a path as short as /tmp/rovan-test-XXXXXX, which a message box shows on one line.
struct ScopedWorkFolder {
    ScopedWorkFolder();
    ~ScopedWorkFolder();
    ScopedWorkFolder(const ScopedWorkFolder&) = delete;
    ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

    std::string path;
    std::string previous;
    // Whether the folder is this object's to remove (on Windows a death test's process works in
    // the folder of the test that started it).
    bool owned = true;
    // The work folder that was named before this one (Windows).
    std::string outer;
};

// The bytes of a catalogue file: count, size, then the texts each ended by a 0 byte.
std::vector<uint8_t> catalogueBytes(const std::vector<std::string>& texts);

// 104 texts "E0" to "E103", with `entry103` as entry 103.
std::vector<std::string> sampleTexts(const std::string& entry103 = "E103");

// --- rovan.dat fixtures ---

// A stored image-set record: width, height and count as little-endian 16-bit numbers, then the
// pixels as given (normally count x width x height bytes; a test may give fewer).
std::vector<uint8_t> imageSetRecord(uint16_t width, uint16_t height, uint16_t count,
                                    const std::vector<uint8_t>& pixels);

// A record of `count` images in which every pixel of image i has the colour base + i, so that
// the colour of a drawn pixel names the image it came from.
std::vector<uint8_t> identifyingImageSetRecord(uint16_t width, uint16_t height, uint16_t count,
                                               uint8_t base);

// A font of 59 glyphs ("!" to "Z" and the blank), glyph i filled with FONT_COLOUR_BASE + i.
inline constexpr uint8_t FONT_COLOUR_BASE = 100;
inline constexpr uint16_t FONT_GLYPH_COUNT = 59;
std::vector<uint8_t> identifyingFontRecord(uint16_t width, uint16_t height);
// The colour of the glyph that such a font draws for a capital, digit or sign from "!" to "Z".
uint8_t fontColourOf(char ch);
// The `length` characters that such a font drew on the headless screen from (x, y), one every
// `advance_px` pixels: the blank reads as ' ', a pixel of no glyph as '?'.
std::string fontTextAt(int x, int y, int length, int advance_px);

// Picture data as the title picture stores it (code-size byte 8, sub-blocks, terminator), made
// with the project's LZW encoder.
std::vector<uint8_t> pictureStream(const std::vector<uint8_t>& values);

// rovan.dat: the four records one after the other, then the picture data.
std::vector<uint8_t> dataFileBytes(const std::vector<uint8_t>& font,
                                   const std::vector<uint8_t>& buttonIcons,
                                   const std::vector<uint8_t>& valueIcons,
                                   const std::vector<uint8_t>& flagIcons,
                                   const std::vector<uint8_t>& picture);

// A small rovan.dat: a 3 x 3 identifying font, ten 2 x 2 button icons, 24 value pictures and
// two flags, then `picture` (default: a picture of two black rows, which the stars can cross).
std::vector<uint8_t> sampleDataFile(const std::vector<uint8_t>& picture = {});

// Paths here are UTF-8, as the program's own are.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The names in `folder`, sorted: to see, say, that no temporary file is left behind. The lock
// file a save on Windows keeps in the game directory (.rovan-lock) is not among them.
std::vector<std::string> folderEntries(const std::string& folder = ".");
std::vector<uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);

// The permission bits (07777) of what `path` names, links followed; on Windows 0666, or 0444 for
// a read-only file.
uint32_t permissionBits(const std::string& path);

// Takes every write permission from the file `path`: 0644 becomes 0444, and on Windows the file
// gets the read-only attribute.
void makeReadOnly(const std::string& path);

// Gives the owner of the file `path` the write permission back (0444 becomes 0644; on Windows the
// read-only attribute goes).
void makeWritable(const std::string& path);

// Makes `path` an entry that is no regular file, which a reader must refuse without waiting on
// it: a FIFO, whose opening would wait for a writer. Windows keeps no FIFO in a folder; there it
// is a folder.
::testing::AssertionResult makeNonRegularFile(const std::string& path);
#ifdef _WIN32
inline constexpr std::filesystem::file_type NON_REGULAR_FILE_TYPE =
    std::filesystem::file_type::directory;
#else
inline constexpr std::filesystem::file_type NON_REGULAR_FILE_TYPE =
    std::filesystem::file_type::fifo;
#endif

// A stream for reading and writing, in a temporary file that goes when the stream is closed;
// nullptr when none can be made.
std::FILE* temporaryStream();

// Makes every read of the file layer fail with `error` once `bytesBefore` bytes have been read
// (counted over all files), until the object goes: the reads before pass on as far as the
// budget reaches, the first one after it fails.
class ScopedReadFault {
  public:
    explicit ScopedReadFault(size_t bytesBefore, int error = EIO);
    ~ScopedReadFault();
    ScopedReadFault(const ScopedReadFault&) = delete;
    ScopedReadFault& operator=(const ScopedReadFault&) = delete;

    // Read calls that were made to fail.
    int failures() const;
};

// The same for writes: `bytesBefore` bytes reach the disk, then each write fails with `error`
// (ENOSPC, as on a full disk, by default).
class ScopedWriteFault {
  public:
    explicit ScopedWriteFault(size_t bytesBefore, int error = ENOSPC);
    ~ScopedWriteFault();
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;

    int failures() const;
};

// Makes every listing of a folder below a game directory fail with `error` until the object goes.
class ScopedFolderReadFault {
  public:
    explicit ScopedFolderReadFault(int error);
    ~ScopedFolderReadFault();
    ScopedFolderReadFault(const ScopedFolderReadFault&) = delete;
    ScopedFolderReadFault& operator=(const ScopedFolderReadFault&) = delete;
};

struct RunResult {
    int status = -1;
    std::string err; // what the program wrote to its error stream
};

// Runs the whole program in-process (with the headless display) with these arguments after
// the program's name, its error stream captured and an empty standard input.
RunResult run(std::vector<const char*> args);

// --- Results ---

// Passes for a result with no fault; else fails, showing its fault, file and reason.
::testing::AssertionResult succeeded(const FileResult& result);

// --- Tiled maps ---

// The map, its tilesets and the cells of its layers are the same (not what was dropped or said
// of them).
void expectSameTiledMap(const TmxMap& expected, const TmxMap& actual);

// --- rovan-tool ---

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// rovan-tool run in-process on the demo game directory, made afresh for each test in a work
// folder.
class DemoGameToolTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Runs the tool with these arguments after its name, its output and error streams captured.
    ToolRun run(std::vector<std::string> args);

    // `name` in the level directory of sector `sector` (1 to 5).
    std::string level(int sector, const char* name) const;

    // The whole game directory, to see that a command changed nothing.
    std::vector<std::vector<uint8_t>> everyFile() const;

    ScopedWorkFolder folder;
    std::string game = folder.path + "/game";
};

// A key as the keyboard delivers it: a character code, or the scan code of an extended key.
struct Key {
    bool extended = false;
    int code = 0;
};

// Puts the key into the headless display's script.
void push(const Key& key);

namespace keys {
inline constexpr Key TAB{false, KEY_TAB};
inline constexpr Key SHIFT_TAB{true, KEY_SHIFT_TAB};
inline constexpr Key ENTER{false, KEY_ENTER};
inline constexpr Key ESC{false, KEY_ESC};
inline constexpr Key PLUS{false, KEY_PLUS};
inline constexpr Key MINUS{false, KEY_MINUS};
inline constexpr Key UP{true, KEY_UP};
inline constexpr Key DOWN{true, KEY_DOWN};
inline constexpr Key PAGE_UP{true, KEY_PAGE_UP};
inline constexpr Key PAGE_DOWN{true, KEY_PAGE_DOWN};
inline constexpr Key SPACE{false, KEY_SPACE};
// The answer "leave without saving" in the box that asks on leaving with changes not saved.
inline constexpr Key NO{false, 'n'};
} // namespace keys

// --- Screens ---

// The message box at (61, 88) has its accent ring's frame at (65, 92) and its fill inside.
inline constexpr int BOX_ACCENT_X = 66;
inline constexpr int BOX_ACCENT_Y = 93;

// Every pixel of the headless screen from (x1, y1) to (x2, y2), both corners included, is 0.
void expectBlack(int x1, int y1, int x2, int y2);

// The colour at the top left pixel of the icon of each control of `dialog` that has one, in
// ring order, where a 2 x 2 icon (those of the sample rovan.dat) is drawn centred in the
// control. With the sample's icons, icon i shows as BUTTON_COLOUR_BASE + i.
inline constexpr int BUTTON_COLOUR_BASE = 20;
std::vector<int> iconColours(const Dialog& dialog);

// Puts into the script a look at the box the program shows next, keeping its accent colour and
// text, and then a key that closes it: `answer`, for a box that waits for one of a few keys.
void pushReadBox(uint8_t& accent, std::string& text, const Key& answer = {false, ' '});

// Leaves an editor with Esc, dropping what it has not saved: answers n when it asks.
void pushLeave();

// Pushes `keys`, and after each Esc a look that counts in `questions` the boxes that asked about
// changes not saved.
void pushCountingQuestions(const std::vector<Key>& keys, int& questions);

// Pushes `key`, then reads and closes the box it brings up as pushReadBox does.
void pushKeyAndReadBox(const Key& key, uint8_t& accent, std::string& text,
                       const Key& answer = {false, ' '});

// A screen on the headless display: 320 x 200 in 256 colours, the stars and the random numbers
// from their start, and the sample rovan.dat loaded from a work folder of the test's own. A
// fixture's own SetUp calls this one first; its own TearDown calls this one.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Makes `texts` the program's catalogue.
    void useTexts(const std::vector<std::string>& texts);

    // Made before SetUp runs, so that rovan.dat is written into it.
    ScopedWorkFolder folder;
};

} // namespace rovan::test
