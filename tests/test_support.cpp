/*
 * Helpers shared by the test suites: they make and clean up temporary folders, build the byte
 * layouts of catalogues, image sets and data files, and run the program or tool with captured
 * streams. File-layer faults work by swapping the fileRead, fileWrite and folderList function
 * pointers for versions that fail on cue; each scoped fault saves the old pointer in a single
 * global and restores it when destroyed. Other helpers read the headless screen back as glyphs,
 * icon colours or black areas, or queue keys and actions that answer or inspect message boxes.
 * ScreenTest and DemoGameToolTest give fixtures a display, data file, catalogue or demo game to
 * work on.
 */
#include "test_support.h"
#include "app/messages.h"
#include "app/program.h"
#include "app/program_data.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/game_path.h"
#include "base/random.h"
#include "base/system.h"
#include "captured_stream.h"
#include "demo/demo_game.h"
#include "formats/catalogue.h"
#include "formats/sector_table.h"
#include "tool/tool.h"
#include "ui/display.h"
#include "ui/headless/headless.h"
#include "ui/message_box.h"
#include "ui/starfield.h"

#include "lzw/lzw_encoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace rovan::test {

namespace {

// The folder of temporary files: /tmp, or on Windows the one TMP or TEMP names; "" when there
// is none.
std::string temporaryRoot() {
#ifdef _WIN32
    // The error_code overload reports failure through `error` instead of throwing, so a missing
    // temporary folder yields "" here.
    std::error_code error;
    std::string root = sys::fromFsPath(std::filesystem::temp_directory_path(error));
    if (error) {
        return "";
    }
    // Only '/' is trimmed, and a drive root keeps its slash: "C:/Users/a/Temp/" becomes
    // "C:/Users/a/Temp", while "C:/" stays as it is.
    while (root.size() > 1 && root.back() == '/' && root[root.size() - 2] != ':') {
        root.pop_back();
    }
    return root;
#else
    return "/tmp";
#endif
}

// `prefix`, a dash and six random letters or digits.
std::string randomName(const std::string& prefix) {
    // sizeof letters is 37 including the terminating NUL, so the range 0..35 covers the 36 letters
    // and digits and never picks the NUL.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded once from the system's entropy and kept apart from the program's generator, so the
    // randomSetState(1) calls in fixtures do not make folder names repeat.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string name = prefix + "-";
    for (int i = 0; i < 6; ++i) {
        name += letters[pick(generator)];
    }
    return name;
}

// Names tried per root before moving on to the next root or giving up.
constexpr int NAME_ATTEMPTS = 100;

} // namespace

// Roots are tried in order; in each, a clash (EEXIST) draws a new name, and any other error
// abandons that root. Returns the created path, or "" when every root fails.
std::string makeTemporaryFolder(const std::string& prefix) {
    const std::string temporary = temporaryRoot();
    std::vector<std::string> roots;
#ifdef _WIN32
    // The user's folder of temporary files lies deep below the drive's root, and the screens'
    // tests need paths no longer than /tmp's (ScopedWorkFolder): the root serves where a folder
    // may be made there, as under Wine.
    if (temporary.size() > 3 && temporary[1] == ':') {
        // Keeps the drive root: "C:/Users/a/AppData/Local/Temp" gives "C:/", tried before the full
        // folder.
        roots.push_back(temporary.substr(0, 3));
    }
#endif
    if (!temporary.empty()) {
        roots.push_back(temporary);
    }
    for (const std::string& root : roots) {
        for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
            // Only a drive root such as "C:/" ends in '/', so no doubled slash is added.
            const std::string path = (root.back() == '/' ? root : root + "/") + randomName(prefix);
            const int error = sys::makeFolder(path.c_str());
            if (error == 0) {
                return path;
            }
            if (error != EEXIST) {
                break;
            }
        }
    }
    return "";
}

#ifdef _WIN32
namespace {

// Windows runs the statement of a death test in a new process of the test program, which runs
// the test again up to that statement; that process must work in the folder of the test that
// waits for it. The innermost work folder of a process is named in this variable.
constexpr char WORK_FOLDER_VARIABLE[] = "ROVAN_TEST_WORK_FOLDER";
// Live ScopedWorkFolder objects in this process; zero means the one being made is the outermost.
int workFoldersHeld = 0;

// With an empty path, _putenv_s removes the variable, which is how the outermost folder's
// destructor clears it.
void nameWorkFolder(const std::string& path) {
    EXPECT_EQ(_putenv_s(WORK_FOLDER_VARIABLE, path.c_str()), 0);
}

} // namespace
#endif

// On failure `path` stays empty and the current folder is left unchanged, which makes the
// destructor skip restoring and removing.
ScopedWorkFolder::ScopedWorkFolder() {
#ifdef _WIN32
    const char* named = std::getenv(WORK_FOLDER_VARIABLE);
    outer = named != nullptr ? named : "";
    // A named folder seen by the outermost object can only come from the test that spawned this
    // process.
    if (workFoldersHeld == 0 && !outer.empty()) {
        // A death test's process: the folder is the waiting test's, which removes it.
        path = outer;
        owned = false;
    }
    ++workFoldersHeld;
#endif
    if (path.empty()) {
        path = makeTemporaryFolder("rovan-test");
    }
    if (path.empty()) {
        ADD_FAILURE() << "cannot create a temporary folder";
        return;
    }
    // Saved before switching so the destructor can return there.
    previous = sys::fromFsPath(std::filesystem::current_path());
    std::filesystem::current_path(sys::fsPath(path));
#ifdef _WIN32
    // Makes this folder the one a death-test child process will join.
    nameWorkFolder(path);
#endif
}

// Puts back the outer folder's name, leaves the work folder, and removes it only when this object
// made it; errors are ignored so the destructor never throws.
ScopedWorkFolder::~ScopedWorkFolder() {
#ifdef _WIN32
    --workFoldersHeld;
    nameWorkFolder(outer);
#endif
    if (path.empty()) {
        return;
    }
    std::error_code error;
    // Leaving first means the process does not sit inside a folder that is about to be deleted.
    std::filesystem::current_path(sys::fsPath(previous), error);
    if (!owned) {
        return;
    }
#ifdef _WIN32
    // Windows removes no read-only file: the attribute goes first.
    for (auto entry = std::filesystem::recursive_directory_iterator(sys::fsPath(path), error);
         !error && entry != std::filesystem::recursive_directory_iterator{};
         entry.increment(error)) {
        // A failure on one entry is ignored so the walk goes on to the next.
        std::error_code ignored;
        if (entry->is_regular_file(ignored)) {
            std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
#endif
    // Failures to remove are ignored; the folder then stays behind.
    std::filesystem::remove_all(sys::fsPath(path), error);
}

// Layout: text count and block size, each as 16-bit little-endian, then the texts each ending in
// NUL. {"ab","c"} gives 02 00 05 00 'a' 'b' 00 'c' 00. Counts or sizes above 65535 lose their
// upper bits.
std::vector<uint8_t> catalogueBytes(const std::vector<std::string>& texts) {
    std::string block;
    for (const std::string& text : texts) {
        block += text;
        block += '\0';
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(4 + block.size());
    bytes.push_back(static_cast<uint8_t>(texts.size() & 0xFF));
    bytes.push_back(static_cast<uint8_t>(texts.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(block.size() & 0xFF));
    bytes.push_back(static_cast<uint8_t>(block.size() >> 8));
    for (char c : block) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    return bytes;
}

// Entries 0..102 are "E0".."E102", and index 103 holds `entry103`, 104 texts in all.
std::vector<std::string> sampleTexts(const std::string& entry103) {
    constexpr int count = 103;
    std::vector<std::string> texts;
    texts.reserve(count + 1);
    for (int i = 0; i < count; ++i) {
        texts.push_back("E" + std::to_string(i));
    }
    texts.push_back(entry103);
    return texts;
}

// Width, height and count as 16-bit little-endian fields, then the pixels as given; their number
// is not checked against width*height*count.
std::vector<uint8_t> imageSetRecord(uint16_t width, uint16_t height, uint16_t count,
                                    const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes;
    for (uint16_t field : {width, height, count}) {
        bytes.push_back(static_cast<uint8_t>(field & 0xFF));
        bytes.push_back(static_cast<uint8_t>(field >> 8));
    }
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

// Each image is filled with one colour, base+i, so a drawn pixel tells which image it came from:
// base 40 and count 24 give colours 40..63. The uint8_t wraps past 255.
std::vector<uint8_t> identifyingImageSetRecord(uint16_t width, uint16_t height, uint16_t count,
                                               uint8_t base) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < count; ++i) {
        pixels.insert(pixels.end(), size_t{width} * height, static_cast<uint8_t>(base + i));
    }
    return imageSetRecord(width, height, count, pixels);
}

std::vector<uint8_t> identifyingFontRecord(uint16_t width, uint16_t height) {
    return identifyingImageSetRecord(width, height, FONT_GLYPH_COUNT, FONT_COLOUR_BASE);
}

// '!' maps to FONT_COLOUR_BASE and 'A' to FONT_COLOUR_BASE+32; a character out of range records a
// failure but still returns a colour.
uint8_t fontColourOf(char ch) {
    EXPECT_TRUE(ch >= '!' && ch <= 'Z') << "no glyph of its own: " << ch;
    return static_cast<uint8_t>(FONT_COLOUR_BASE + (ch - '!'));
}

// An empty encoding is reported as a failure and still returned, so the caller's data file simply
// lacks the picture.
std::vector<uint8_t> pictureStream(const std::vector<uint8_t>& values) {
    std::vector<uint8_t> stream = encodeLzwStream(values.data(), values.size(), 8);
    EXPECT_FALSE(stream.empty()) << "the encoder refused the picture";
    return stream;
}

// The records are joined in a fixed order with nothing between them.
std::vector<uint8_t> dataFileBytes(const std::vector<uint8_t>& font,
                                   const std::vector<uint8_t>& buttonIcons,
                                   const std::vector<uint8_t>& valueIcons,
                                   const std::vector<uint8_t>& flagIcons,
                                   const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>* part :
         {&font, &buttonIcons, &valueIcons, &flagIcons, &picture}) {
        bytes.insert(bytes.end(), part->begin(), part->end());
    }
    return bytes;
}

// A 3x3 font, 10 button icons, 24 value icons (colours 40..63) and 2 flag icons (70..71), all 2x2;
// an empty `picture` chooses an encoded picture of 2*189 = 378 zeros.
std::vector<uint8_t> sampleDataFile(const std::vector<uint8_t>& picture) {
    return dataFileBytes(
        identifyingFontRecord(3, 3), identifyingImageSetRecord(2, 2, 10, BUTTON_COLOUR_BASE),
        identifyingImageSetRecord(2, 2, 24, 40), identifyingImageSetRecord(2, 2, 2, 70),
        picture.empty() ? pictureStream(std::vector<uint8_t>(size_t{2} * 189, 0)) : picture);
}

namespace {

// What a fault of the file layer lets through before it strikes.
struct FaultBudget {
    // Bytes that may still pass before every further non-empty call fails.
    size_t bytesLeft = 0;
    // The errno value set on each refused call.
    int error = 0;
    // Refused calls since the fault was installed.
    int failures = 0;
};
FaultBudget readBudget;
FaultBudget writeBudget;

// Each read is clipped to the budget, so a read that crosses it comes back short and the next
// non-empty one fails: with 10 bytes left, a 16-byte request reads at most 10, then a further
// request returns -1. Zero-size requests always reach sys::readFile.
long readWithFault(int fd, uint8_t* data, size_t size) {
    if (readBudget.bytesLeft == 0 && size > 0) {
        ++readBudget.failures;
        errno = readBudget.error;
        return -1;
    }
    // Only bytes actually read are charged, so a short underlying read leaves the rest of the
    // budget.
    const long n = sys::readFile(fd, data, std::min(size, readBudget.bytesLeft));
    if (n > 0) {
        readBudget.bytesLeft -= static_cast<size_t>(n);
    }
    return n;
}

// The same budget rules as readWithFault, for writes.
long writeWithFault(int fd, const uint8_t* data, size_t size) {
    if (writeBudget.bytesLeft == 0 && size > 0) {
        ++writeBudget.failures;
        errno = writeBudget.error;
        return -1;
    }
    const long n = sys::writeFile(fd, data, std::min(size, writeBudget.bytesLeft));
    if (n > 0) {
        writeBudget.bytesLeft -= static_cast<size_t>(n);
    }
    return n;
}

// The functions put back when the scoped faults end.
FileReadFunction readBeforeFault = nullptr;
FileWriteFunction writeBeforeFault = nullptr;

} // namespace

// Resets the budget and failure count and installs the faulty reader until destruction.
ScopedReadFault::ScopedReadFault(size_t bytesBefore, int error) {
    readBudget = {bytesBefore, error, 0};
    readBeforeFault = fileRead;
    fileRead = readWithFault;
}

ScopedReadFault::~ScopedReadFault() {
    fileRead = readBeforeFault;
}

// Read from the shared budget, so this counts refusals since this fault began.
int ScopedReadFault::failures() const {
    return readBudget.failures;
}

ScopedWriteFault::ScopedWriteFault(size_t bytesBefore, int error) {
    writeBudget = {bytesBefore, error, 0};
    writeBeforeFault = fileWrite;
    fileWrite = writeWithFault;
}

ScopedWriteFault::~ScopedWriteFault() {
    fileWrite = writeBeforeFault;
}

int ScopedWriteFault::failures() const {
    return writeBudget.failures;
}

namespace {

FolderListFunction folderListBeforeFault = nullptr;
int folderReadError = 0;

// Ignores the path; with error 0 every folder lists as empty.
int folderListWithFault(const char*, std::vector<std::string>& names) {
    names.clear();
    return folderReadError;
}

} // namespace

// Installs the faulty lister until destruction restores the saved one.
ScopedFolderReadFault::ScopedFolderReadFault(int error) {
    folderReadError = error;
    folderListBeforeFault = folderList;
    folderList = folderListWithFault;
}

ScopedFolderReadFault::~ScopedFolderReadFault() {
    folderList = folderListBeforeFault;
}

// Sorted so results do not depend on the file system's order. This iterator throws when the folder
// cannot be read.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sys::fsPath(folder))) {
        std::string name = sys::fromFsPath(entry.path().filename());
#ifdef _WIN32
        // The Windows lock file is hidden so listings match other platforms.
        if (name == ".rovan-lock") {
            continue;
        }
#endif
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ASSERT_TRUE in a void helper ends only this function; the calling test goes on after the failure
// is recorded.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(sys::fsPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as an empty vector.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(sys::fsPath(path), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(sys::fsPath(path));
}

uint32_t permissionBits(const std::string& path) {
    sys::EntryStatus status;
    // A failed status query is recorded, and whatever mode the status holds is returned anyway.
    EXPECT_EQ(sys::statusOf(path.c_str(), true, status), 0) << path;
    return status.mode;
}

// Removes the write bits of owner, group and others; makeWritable adds back only the owner's.
void makeReadOnly(const std::string& path) {
    using std::filesystem::perms;
    std::filesystem::permissions(sys::fsPath(path),
                                 perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
}

void makeWritable(const std::string& path) {
    std::filesystem::permissions(sys::fsPath(path), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

::testing::AssertionResult makeNonRegularFile(const std::string& path) {
#ifdef _WIN32
    // A folder is made on Windows and a FIFO elsewhere; either is a path that exists but is not a
    // regular file.
    std::error_code error;
    if (!std::filesystem::create_directory(sys::fsPath(path), error)) {
        return ::testing::AssertionFailure() << "cannot create the folder " << path;
    }
#else
    if (::mkfifo(path.c_str(), 0644) != 0) {
        return ::testing::AssertionFailure() << "cannot create the FIFO " << path;
    }
#endif
    return ::testing::AssertionSuccess();
}

std::FILE* temporaryStream() {
#ifdef _WIN32
    // The C runtime's tmpfile makes its file in the root of the drive, where a user may not
    // write; _O_TEMPORARY removes the file when its last descriptor is closed.
    const std::string root = temporaryRoot();
    // Exclusive creation retries with a new name on a clash and gives up on any other error,
    // returning nullptr.
    for (int attempt = 0; !root.empty() && attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string path =
            (root.back() == '/' ? root : root + "/") + randomName("rovan-stream");
        const int fd =
            _wopen(sys::fsPath(path).c_str(),
                   _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            // If the stream cannot be made the descriptor is closed, which deletes the file
            // through _O_TEMPORARY.
            std::FILE* stream = _fdopen(fd, "w+b");
            if (stream == nullptr) {
                _close(fd);
            }
            return stream;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

// Prepends "rovan" as the program name, gives the program an empty input file, and returns its
// status with everything written to the error stream.
RunResult run(std::vector<const char*> args) {
    args.insert(args.begin(), "rovan");
    FILE* err = temporaryStream();
    FILE* in = temporaryStream();
    RunResult result;
    result.status = runProgram(static_cast<int>(args.size()), args.data(), err, in);
    // The position is where writing stopped; rewinding lets the loop read the stream from its
    // start.
    std::rewind(err);
    char buffer[1024];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) {
        result.err.append(buffer, n);
    }
    std::fclose(err);
    std::fclose(in);
    return result;
}

// Builds the demo game in `game` before each test; a failure stops the test and shows the
// builder's message.
void DemoGameToolTest::SetUp() {
    std::string error;
    ASSERT_EQ(makeDemoGame(game.c_str(), error), 1) << error;
}

// The pointers in argv point into `args`, which lives until runTool returns.
ToolRun DemoGameToolTest::run(std::vector<std::string> args) {
    args.insert(args.begin(), "rovan-tool");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    CapturedStream out;
    CapturedStream err;
    ToolRun result;
    result.status = runTool(static_cast<int>(argv.size()), argv.data(), out.file, err.file);
    result.out = out.text();
    result.err = err.text();
    return result;
}

// level(3, "map.cmp") gives game + "/s3/map.cmp".
std::string DemoGameToolTest::level(int sector, const char* name) const {
    return game + "/s" + std::to_string(sector) + "/" + name;
}

// The executable first, then three files per sector, so 1 + 3*SECTOR_COUNT entries; a missing file
// appears as an empty vector.
std::vector<std::vector<uint8_t>> DemoGameToolTest::everyFile() const {
    std::vector<std::vector<uint8_t>> files = {readFile(game + "/XENON2.EXE")};
    for (int sector = 1; sector <= SECTOR_COUNT; ++sector) {
        for (const char* name : {"map.cmp", "mods.vga", "EVENTS.PC"}) {
            files.push_back(readFile(level(sector, name)));
        }
    }
    return files;
}

void push(const Key& key) {
    if (key.extended) {
        headlessPushExtended(key.code);
    } else {
        headlessPushKey(key.code);
    }
}

// Samples one pixel per glyph, `advance_px` apart; 33 is the code of '!', so colour
// FONT_COLOUR_BASE+32 reads as 'A'.
std::string fontTextAt(int x, int y, int length, int advance_px) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        const int colour = headlessPixel(x + i * advance_px, y);
        // The font's last glyph colour reads as a space.
        if (colour == FONT_COLOUR_BASE + FONT_GLYPH_COUNT - 1) {
            text += ' ';
        } else if (colour >= FONT_COLOUR_BASE && colour < FONT_COLOUR_BASE + FONT_GLYPH_COUNT - 1) {
            text += static_cast<char>(colour - FONT_COLOUR_BASE + 33);
        } else {
            // Any colour outside the font, such as black background, reads as '?'.
            text += '?';
        }
    }
    return text;
}

// Both corners are included; the first non-black pixel ends the check.
void expectBlack(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            ASSERT_EQ(headlessPixel(x, y), 0) << x << "," << y;
        }
    }
}

// Follows `next` from dialog.first until the list ends or comes back round, sampling the centre
// pixel of each control with an icon: left 10, right 20 gives x = originX + 10 + (20-10-1)/2 =
// originX + 14. `first` must not be null.
std::vector<int> iconColours(const Dialog& dialog) {
    std::vector<int> colours;
    const Control* control = dialog.first;
    do {
        if (control->icon != NO_ICON) {
            const int x = dialog.originX + control->left + (control->right - control->left - 1) / 2;
            const int y = dialog.originY + control->top + (control->bottom - control->top - 1) / 2;
            colours.push_back(headlessPixel(x, y));
        }
        control = control->next;
    } while (control != nullptr && control != dialog.first);
    return colours;
}

// The action captures the caller's variables by reference, so they must outlive the queued action.
void pushReadBox(uint8_t& accent, std::string& text, const Key& answer) {
    headlessPushAction([&accent, &text] {
        accent = headlessPixel(BOX_ACCENT_X, BOX_ACCENT_Y);
        text = messageBuffer;
    });
    push(answer);
}

::testing::AssertionResult succeeded(const FileResult& result) {
    // Failure text: quoted path, fault text, the system message in brackets when error is not
    // zero, then ": why" when given.
    if (result.ok()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "\"" << result.path << "\" " << fileFaultText(result.fault)
           << (result.error != 0 ? std::string(" (") + std::strerror(result.error) + ")" : "")
           << (result.why.empty() ? "" : ": " + result.why);
}

// Scalar fields use EXPECT so every difference is listed; size mismatches use ASSERT and stop,
// since the loops below index both vectors by the expected size.
void expectSameTiledMap(const TmxMap& expected, const TmxMap& actual) {
    EXPECT_EQ(actual.orientation, expected.orientation);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.tileWidth, expected.tileWidth);
    EXPECT_EQ(actual.tileHeight, expected.tileHeight);
    EXPECT_EQ(actual.infinite, expected.infinite);
    ASSERT_EQ(actual.tilesets.size(), expected.tilesets.size());
    for (size_t i = 0; i < expected.tilesets.size(); ++i) {
        SCOPED_TRACE("tileset " + std::to_string(i));
        const TmxTileset& a = actual.tilesets[i];
        const TmxTileset& e = expected.tilesets[i];
        EXPECT_EQ(a.firstGid, e.firstGid);
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.tileWidth, e.tileWidth);
        EXPECT_EQ(a.tileHeight, e.tileHeight);
        EXPECT_EQ(a.tileCount, e.tileCount);
        EXPECT_EQ(a.columns, e.columns);
        EXPECT_EQ(a.image, e.image);
        EXPECT_EQ(a.imageWidth, e.imageWidth);
        EXPECT_EQ(a.imageHeight, e.imageHeight);
        EXPECT_EQ(a.source, e.source);
    }
    ASSERT_EQ(actual.layers.size(), expected.layers.size());
    for (size_t i = 0; i < expected.layers.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_EQ(actual.layers[i].name, expected.layers[i].name);
        EXPECT_EQ(actual.layers[i].width, expected.layers[i].width);
        EXPECT_EQ(actual.layers[i].height, expected.layers[i].height);
        EXPECT_EQ(actual.layers[i].visible, expected.layers[i].visible);
        EXPECT_EQ(actual.layers[i].gids, expected.layers[i].gids);
    }
}

// ESC alone when nothing is unsaved; otherwise NO answers the unsaved-changes question. The buffer
// is cleared so the same question is not matched again.
void pushLeave() {
    push(keys::ESC);
    // Runs only when the editor waits for another key: then it asks about its changes.
    headlessPushAction([] {
        if (std::strcmp(messageBuffer, programText(CATALOGUE_UNSAVED_CHANGES)) == 0) {
            messageBuffer[0] = '\0';
            push(keys::NO);
        }
    });
}

// Clearing first keeps earlier text from counting; after each plain ESC the action counts the
// question if it is showing and clears the buffer for the next one.
void pushCountingQuestions(const std::vector<Key>& keys, int& questions) {
    messageBuffer[0] = '\0';
    for (const Key& key : keys) {
        push(key);
        if (key.code == KEY_ESC && !key.extended) {
            headlessPushAction([&questions] {
                if (std::strcmp(messageBuffer, programText(CATALOGUE_UNSAVED_CHANGES)) == 0) {
                    ++questions;
                }
                messageBuffer[0] = '\0';
            });
        }
    }
}

void pushKeyAndReadBox(const Key& key, uint8_t& accent, std::string& text, const Key& answer) {
    push(key);
    pushReadBox(accent, text, answer);
}

void ScreenTest::SetUp() {
    headlessReset();
    starfieldReset();
    randomSetState(1);
    ASSERT_EQ(displaySetMode(DISPLAY_MODE_320x200_256), 1);
    writeFile("rovan.dat", sampleDataFile());
    ASSERT_EQ(loadDataFile(), 1);
}

void ScreenTest::TearDown() {
    closeDataFile();
    // An empty catalogue keeps one test's texts from reaching the next.
    programCatalogue() = MessageCatalogue{};
    displaySetMode(DISPLAY_MODE_OFF);
}

// Replaces the program's texts with `texts` through the same parser the program uses, failing the
// test if they do not parse.
void ScreenTest::useTexts(const std::vector<std::string>& texts) {
    const std::vector<uint8_t> bytes = catalogueBytes(texts);
    ASSERT_TRUE(parseCatalogue(bytes.data(), bytes.size(), programCatalogue()).ok());
}

} // namespace rovan::test
