/*
 * Tests parseCommandLine by running a table of argument lists through it, each behind an argument
 * 0 of "rovan". Each run compares the returned status, the text written to a captured error
 * stream, and the language, game directory and VGA-check flag left in a fresh ProgramState. In the
 * table, status 1 always comes with an empty stream, and status 0 always comes with an error or
 * usage text. Two further tests check that argument 0 is never read as an option, and that a
 * refused long directory keeps one set earlier.
 */
#include "app/command_line.h"

#include "captured_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rovan {
namespace {

using test::CapturedStream;

// Everything written to the stream, read back after the call.
const std::string USAGE_EN = "ROVAN 1.00 - The Xenon II editor\n"
                             "-----------------------------------------\n"
                             "Syntax: rovan [-d xenon2-dir] [-le|-lg] [?|-?|/?|-h]\n"
                             "\n"
                             "-l?\tSelect language:\n"
                             "\t-le\tEnglish\n"
                             "\t-lg\tGerman\n"
                             "-vga\tSkip test for VGA-videocard\n"
                             "? or -? or /? or -h\tShow this help\n"
                             "-----------------------------------------\n";

// "wählen" in UTF-8: the terminal gets 0xC3 0xA4 where code page 437 had 0x84.
const std::string USAGE_DE = "ROVAN 1.00 - Der Xenon II Editor\n"
                             "-----------------------------------------\n"
                             "Aufruf: rovan [-d xenon2-dir] [-le|-lg] [?|-?|/?|-h]\n"
                             "\n"
                             "-l?\tSprache w\xC3\xA4hlen:\n"
                             "\t-le\tEnglisch\n"
                             "\t-lg\tDeutsch\n"
                             "-vga\tNicht auf Vorhandensein einer VGA-\n"
                             "\tGraphikkarte testen\n"
                             "? oder -? oder /? oder -h\tDiese Hilfe zeigen\n"
                             "-----------------------------------------\n";

// Expected text for an unrecognised argument; in the table it is always followed by the usage text
// in the same language.
std::string unknownEn(const std::string& argument) {
    return "\nERROR: Unknown argument \"" + argument + "\".\n\n";
}
std::string unknownDe(const std::string& argument) {
    return "\nFEHLER: Unbekanntes Argument \"" + argument + "\".\n\n";
}

// The limit is exact: 255 bytes are taken as the directory, while 256 bytes are refused with the
// too-long message and leave the directory empty.
const std::string DIR_255(255, 'p');
const std::string DIR_256(256, 'q');
const std::string TOO_LONG_EN = "ERROR: Game directory is longer than 255 bytes.\n";
const std::string TOO_LONG_DE = "FEHLER: Das Spielverzeichnis ist l\xC3\xA4nger als 255 Bytes.\n";

// One argument list with its expected results; language 0 is English (the default) and 1 is
// German.
struct CommandLineCase {
    std::vector<std::string> arguments; // without argument 0
    int status;
    std::string errorOutput;
    uint8_t language;
    std::string gameDirectory;
    bool vgaCheck;
};

// Language options are scanned from the right, so the leftmost wins: {"-lg", "-Le"} gives 1,
// {"-Le", "-lg"} gives 0. The language is settled before any error is printed, so {"x", "-lg"}
// reports in German. Option letters ignore case, but "-H" is not a help option.
const CommandLineCase CASES[] = {
    {{}, 1, "", 0, "", true},
    {{"-LG"}, 1, "", 1, "", true},
    {{"-lg", "-Le"}, 1, "", 1, "", true},
    {{"-Le", "-lg"}, 1, "", 0, "", true},
    {{"-le", "-lg"}, 1, "", 0, "", true},
    {{"-VgA"}, 1, "", 0, "", false},
    {{"-d", "C:\\XENON2"}, 1, "", 0, "C:\\XENON2", true},
    {{"-D", "/games/Xenon2", "-lg", "-vga"}, 1, "", 1, "/games/Xenon2", false},
    // The directory after "-d" is taken as it is, even when it looks like an option.
    {{"-d", "-d"}, 1, "", 0, "-d", true},
    // Scanned from the right, the leftmost directory is copied last.
    {{"-d", "one", "-d", "two"}, 1, "", 0, "one", true},
    {{"?"}, 0, USAGE_EN, 0, "", true},
    {{"-?"}, 0, USAGE_EN, 0, "", true},
    {{"/?"}, 0, USAGE_EN, 0, "", true},
    {{"-h"}, 0, USAGE_EN, 0, "", true},
    {{"-h", "-lg"}, 0, USAGE_DE, 1, "", true},
    {{"-H"}, 0, unknownEn("-H") + USAGE_EN, 0, "", true},
    {{"??"}, 0, unknownEn("??") + USAGE_EN, 0, "", true},
    {{"-lg", "x"}, 0, unknownDe("x") + USAGE_DE, 1, "", true},
    {{"x", "-lg"}, 0, unknownDe("x") + USAGE_DE, 1, "", true},
    {{"-d"}, 0, unknownEn("-d") + USAGE_EN, 0, "", true},
    {{"dir", "-d"}, 0, unknownEn("dir") + USAGE_EN, 0, "", true},
    {{"-d", "-le"}, 0, unknownEn("-d") + USAGE_EN, 0, "", true},
    {{"-d", "-LG"}, 0, unknownDe("-d") + USAGE_DE, 1, "", true},
    // A help option is recognised before the "-d" in front of it is.
    {{"-d", "-h"}, 0, unknownEn("-d") + USAGE_EN, 0, "", true},
    {{"first", "-lg", "second", "-vga"}, 0, unknownDe("first") + USAGE_DE, 1, "", false},
    {{"-le", "-d", "/x2", "bad"}, 0, unknownEn("bad") + USAGE_EN, 0, "/x2", true},
    {{"-d", DIR_255}, 1, "", 0, DIR_255, true},
    {{"-d", DIR_256}, 0, TOO_LONG_EN, 0, "", true},
    {{"-lg", "-d", DIR_256}, 0, TOO_LONG_DE, 1, "", true},
    {{"-d", DIR_256, "x"}, 0, TOO_LONG_EN + unknownEn("x") + USAGE_EN, 0, "", true},
};

TEST(CommandLine, TableOfArgumentLists) {
    for (const CommandLineCase& c : CASES) {
        std::string shown;
        for (const std::string& argument : c.arguments) {
            // Each argument is cut to 20 characters, so the 256-byte directories do not flood the
            // trace.
            shown += " [" + argument.substr(0, 20) + "]";
        }
        SCOPED_TRACE("arguments:" + shown);

        // Argument 0 is the program name, which the parser skips; the pointers stay valid because
        // they point into CASES.
        std::vector<const char*> argv = {"rovan"};
        for (const std::string& argument : c.arguments) {
            argv.push_back(argument.c_str());
        }
        // A fresh state per case, so its defaults (English, empty directory, VGA check on) are
        // what an absent option must leave.
        ProgramState state;
        CapturedStream err;
        const int status =
            parseCommandLine(state, static_cast<int>(argv.size()), argv.data(), err.file);

        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err.text(), c.errorOutput);
        EXPECT_EQ(state.language, c.language);
        // gameDirectory is a character array; it is compared as a string up to its terminator.
        EXPECT_EQ(std::string(state.gameDirectory), c.gameDirectory);
        EXPECT_EQ(state.vgaCheck, c.vgaCheck);
    }
}

TEST(CommandLine, ProgramNameIsNeverTakenAsOption) {
    // Argument 0 is neither an option nor the "-d" of the argument after it.
    const char* argv[] = {"-d", "x"};
    ProgramState state;
    CapturedStream err;
    // With "-d" only as argument 0, "x" has no "-d" before it and is reported as unknown.
    EXPECT_EQ(parseCommandLine(state, 2, argv, err.file), 0);
    EXPECT_EQ(err.text(), unknownEn("x") + USAGE_EN);
    EXPECT_STREQ(state.gameDirectory, "");

    const char* onlyName[] = {"-lg"};
    ProgramState other;
    CapturedStream quiet;
    // With argc 1 only the name is present, so "-lg" is never read: status 1, English, no output.
    EXPECT_EQ(parseCommandLine(other, 1, onlyName, quiet.file), 1);
    EXPECT_EQ(other.language, LANGUAGE_ENGLISH);
    EXPECT_EQ(quiet.text(), "");
}

TEST(CommandLine, LongDirectoryLeavesEarlierDirectoryAlone) {
    ProgramState state;
    // A directory set beforehand shows that the refused one neither replaces nor clears it.
    std::snprintf(state.gameDirectory, sizeof state.gameDirectory, "%s", "/kept");
    // 1000 bytes, far past the 255-byte limit.
    const std::string tooLong(1000, 'z');
    const char* argv[] = {"rovan", "-d", tooLong.c_str()};
    CapturedStream err;
    EXPECT_EQ(parseCommandLine(state, 3, argv, err.file), 0);
    EXPECT_STREQ(state.gameDirectory, "/kept");
    EXPECT_EQ(err.text(), TOO_LONG_EN);
}

} // namespace
} // namespace rovan
