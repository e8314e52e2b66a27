// The message catalogues as the build makes them from assets/text, and the compiler that makes
// them.
#include "app/messages.h"
#include "formats/catalogue.h"
#include "formats/program_state.h"
#include "msgc/message_compiler.h"
#include "ui/message_format.h"

#include "captured_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rovan {
namespace {

using test::CapturedStream;

struct Language {
    const char* name;
    uint8_t code;
};

const Language LANGUAGES[] = {{"english", LANGUAGE_ENGLISH}, {"german", LANGUAGE_GERMAN}};

std::string sourcePath(const Language& language) {
    return std::string(ROVAN_TEXT_SOURCE_DIR) + "/" + language.name + ".txt";
}

std::string compiledPath(const Language& language) {
    return std::string(ROVAN_CATALOGUE_DIR) + "/" + language.name + ".msg";
}

std::string readText(const std::string& path) {
    const std::vector<uint8_t> bytes = test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string describeAll(const std::string& fileName,
                        const std::vector<CatalogueDiagnostic>& diagnostics) {
    std::string text;
    for (const CatalogueDiagnostic& diagnostic : diagnostics) {
        text += describeDiagnostic(fileName, diagnostic) + "\n";
    }
    return text;
}

// Parses a source and runs every check on it.
std::vector<CatalogueDiagnostic> checkSource(const std::string& bytes, CatalogueSource& source) {
    std::vector<CatalogueDiagnostic> diagnostics;
    parseCatalogueSource(bytes, source, diagnostics);
    checkCatalogueFormats(source, diagnostics);
    checkCatalogueRoom(source, diagnostics);
    return diagnostics;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

MessageCatalogue loadCompiled(const Language& language) {
    MessageCatalogue catalogue;
    CapturedStream err;
    EXPECT_EQ(
        loadCatalogue(catalogue, compiledPath(language).c_str(), language.code, err.file, nullptr),
        1)
        << err.text();
    return catalogue;
}

TEST(CatalogueSources, CompiledFilesHoldEveryEntryOfTheSources) {
    for (const Language& language : LANGUAGES) {
        SCOPED_TRACE(language.name);
        CatalogueSource source;
        const std::vector<CatalogueDiagnostic> diagnostics =
            checkSource(readText(sourcePath(language)), source);
        // Errors would have stopped the build; warnings mean a text does not fit its screen.
        EXPECT_TRUE(diagnostics.empty()) << describeAll(sourcePath(language), diagnostics);

        const MessageCatalogue catalogue = loadCompiled(language);
        ASSERT_EQ(catalogue.entries.size(), static_cast<size_t>(CATALOGUE_ENTRIES));
        ASSERT_EQ(source.entries.size(), static_cast<size_t>(CATALOGUE_ENTRIES));
        for (int entry = 0; entry < CATALOGUE_ENTRIES; ++entry) {
            SCOPED_TRACE(entry);
            EXPECT_EQ(catalogueText(catalogue, entry), source.entries[size_t(entry)].text);
        }
    }
}

TEST(CatalogueSources, BothLanguagesHoldTheSameKindOfEntries) {
    CatalogueSource english;
    CatalogueSource german;
    checkSource(readText(sourcePath(LANGUAGES[0])), english);
    checkSource(readText(sourcePath(LANGUAGES[1])), german);
    for (int entry = 0; entry < CATALOGUE_ENTRIES; ++entry) {
        SCOPED_TRACE(entry);
        const std::string& en = english.entries[size_t(entry)].text;
        const std::string& de = german.entries[size_t(entry)].text;
        EXPECT_TRUE(english.entries[size_t(entry)].present);
        EXPECT_TRUE(german.entries[size_t(entry)].present);
        EXPECT_EQ(en.empty(), de.empty());
        // The same place for the path, and the same percent signs where the text is a format.
        EXPECT_EQ(countOf(en, "%s"), countOf(de, "%s"));
        EXPECT_EQ(countOf(en, "%%"), countOf(de, "%%"));
        EXPECT_EQ(!en.empty() && en.back() == '\n', !de.empty() && de.back() == '\n');
    }
    // The terminal line ends with a line end; the screens' texts do not.
    EXPECT_EQ(english.entries[CATALOGUE_MIN_ENTRIES - 1].text.back(), '\n');
    // Every information page fills more than a few lines: they are the manual.
    for (int page = 95; page <= 101; ++page) {
        EXPECT_GE(countOf(english.entries[size_t(page)].text, "\n"), 10u) << page;
        EXPECT_GE(countOf(german.entries[size_t(page)].text, "\n"), 10u) << page;
    }
}

TEST(CatalogueSources, CatalogueOf104EntriesUsesBuiltInTextsInItsLanguage) {
    const std::vector<uint8_t> short104 = test::catalogueBytes(test::sampleTexts());
    std::vector<std::string> texts105 = test::sampleTexts();
    texts105.push_back("FROM THE FILE %s");
    const std::vector<uint8_t> short105 = test::catalogueBytes(texts105);

    for (const Language& language : LANGUAGES) {
        SCOPED_TRACE(language.name);
        // The built-in texts read as the compiled catalogue of the same language does.
        const MessageCatalogue full = loadCompiled(language);
        ASSERT_EQ(full.entries.size(), static_cast<size_t>(CATALOGUE_ENTRIES));

        MessageCatalogue catalogue;
        ASSERT_TRUE(
            parseCatalogue(short104.data(), short104.size(), catalogue, language.code).ok());
        EXPECT_STREQ(catalogueText(catalogue, CATALOGUE_MIN_ENTRIES - 1), "E103");
        for (int entry = CATALOGUE_WRITE_INCOMPLETE; entry < CATALOGUE_ENTRIES; ++entry) {
            EXPECT_STREQ(catalogueText(catalogue, entry), catalogueText(full, entry)) << entry;
        }
        EXPECT_STREQ(catalogueText(catalogue, CATALOGUE_ENTRIES), "");

        // A file that holds entry 104 but not 105: its own text first, then the built-in one.
        ASSERT_TRUE(
            parseCatalogue(short105.data(), short105.size(), catalogue, language.code).ok());
        EXPECT_STREQ(catalogueText(catalogue, CATALOGUE_WRITE_INCOMPLETE), "FROM THE FILE %s");
        EXPECT_STREQ(catalogueText(catalogue, CATALOGUE_EXECUTABLE_TOO_SHORT),
                     catalogueText(full, CATALOGUE_EXECUTABLE_TOO_SHORT));
    }
    MessageCatalogue english;
    MessageCatalogue german;
    ASSERT_TRUE(parseCatalogue(short104.data(), short104.size(), english).ok());
    ASSERT_TRUE(parseCatalogue(short104.data(), short104.size(), german, LANGUAGE_GERMAN).ok());
    EXPECT_STRNE(catalogueText(english, CATALOGUE_WRITE_INCOMPLETE),
                 catalogueText(german, CATALOGUE_WRITE_INCOMPLETE));
}

TEST(CatalogueSources, LoadedCatalogueKeepsTheLanguageItWasLoadedFor) {
    test::ScopedWorkFolder folder;
    test::writeFile("german.msg", test::catalogueBytes(test::sampleTexts()));
    test::writeFile("english.msg", test::catalogueBytes(test::sampleTexts()));
    CapturedStream err;
    MessageCatalogue catalogue;
    ASSERT_EQ(reloadCatalogue(catalogue, LANGUAGE_GERMAN, err.file, nullptr), 1);
    const std::string german = catalogueText(catalogue, CATALOGUE_EXECUTABLE_TOO_SHORT);
    EXPECT_NE(german.find("NICHTS WURDE GESCHRIEBEN"), std::string::npos) << german;
    ASSERT_EQ(reloadCatalogue(catalogue, LANGUAGE_ENGLISH, err.file, nullptr), 1);
    const std::string english = catalogueText(catalogue, CATALOGUE_EXECUTABLE_TOO_SHORT);
    EXPECT_NE(english.find("NOTHING WAS WRITTEN"), std::string::npos) << english;
}

// --- the compiler ---

// A complete source that fits everywhere: "@N" and one line of text for every entry, a "%s" in
// those that take an argument, a line end at the end of entry 103. Entry N's header is on line
// 2N + 1 and its text on line 2N + 2 up to entry 103, whose text takes two lines; 104 begins on
// line 210, 105 on line 212 and so on to 115 on line 232. `overrides` replace texts (nullopt
// leaves the entry out); `tail` is appended after the last entry, from line 234.
std::string fixtureSource(const std::map<int, std::optional<std::string>>& overrides = {},
                          const std::string& tail = "") {
    std::string source;
    for (int entry = 0; entry < SOURCE_ENTRY_COUNT; ++entry) {
        std::string text = "T" + std::to_string(entry);
        if (entry == 2 || entry == 11 || entry == 12 || entry == 14 ||
            (entry >= 104 && entry <= 110) || entry == 112) {
            text += " %s";
        }
        if (entry == 103) {
            text += "\n\\";
        }
        const auto found = overrides.find(entry);
        if (found != overrides.end()) {
            if (!found->second) {
                continue;
            }
            text = *found->second;
        }
        source += "@" + std::to_string(entry) + "\n" + text + "\n";
    }
    return source + tail;
}

struct CompileRun {
    int status = -1;
    std::string err;
};

// Runs the compiler on `source` in the current folder, writing out.msg.
CompileRun compile(const std::string& source) {
    test::writeFile("in.txt", std::vector<uint8_t>(source.begin(), source.end()));
    CapturedStream err;
    CompileRun run;
    run.status = compileCatalogue("in.txt", "out.msg", err.file);
    run.err = err.text();
    return run;
}

TEST(MessageCompiler, RefusesFaultySourcesNamingLineAndEntry) {
    struct RefusedCase {
        const char* name;
        std::map<int, std::optional<std::string>> overrides;
        std::string head; // put before the first entry
        std::string tail;
        const char* expected; // the start of the diagnostic, after the file name
        const char* fragment; // a piece of its message
    };
    const RefusedCase cases[] = {
        // Reported at the header of the next entry, which moves up by the two missing lines.
        // A missing entry is reported at the header of the next one, or at the last line.
        {"missing entry", {{57, std::nullopt}}, "", "", ":115: error: entry 57: ", "missing"},
        {"missing last entry",
         {{115, std::nullopt}},
         "",
         "",
         ":231: error: entry 115: ",
         "missing"},
        {"repeated entry", {}, "", "@20\nAGAIN\n", ":234: error: entry 20: ", "first at line 41"},
        {"entry beyond the catalogue", {}, "", "@116\nMORE\n", ":234: error: ", "no entry header"},
        {"header with a word", {}, "", "@7 TEXT\n", ":234: error: ", "no entry header"},
        {"entry 109 without %s", {{109, "NO COPY"}}, "", "", ":220: error: entry 109: ", "holds 0"},
        {"text before the first entry",
         {},
         "# a comment\n\nSTRAY\n",
         "",
         ":3: error: ",
         "outside an entry"},
        {"byte above 127", {{40, "GR\xC3\x96SSE"}}, "", "", ":82: error: entry 40: ", "not ASCII"},
        {"tab", {{41, "A\tB"}}, "", "", ":84: error: entry 41: ", "control character"},
        {"entry 2 without %s", {{2, "NO PATH"}}, "", "", ":5: error: entry 2: ", "holds 0 \"%s\""},
        {"entry 2 with %d", {{2, "%s HAS %d"}}, "", "", ":6: error: entry 2: ", "\"%d\""},
        {"entry 2 with two %s", {{2, "%s OR %s"}}, "", "", ":5: error: entry 2: ", "holds 2"},
        {"entry 12 with %S", {{12, "%S"}}, "", "", ":26: error: entry 12: ", "\"%S\""},
        {"entry 105 with a lone % at the end",
         {{105, "%s 100%"}},
         "",
         "",
         ":213: error: entry 105: ",
         "\"%\""},
        {"entry 104 on two lines, % on the second",
         {{104, "%s\nAT 5%D"}},
         "",
         "",
         ":212: error: entry 104: ",
         "\"%D\""},
        {"entry 10 with %s", {{10, "SAVED %s"}}, "", "", ":22: error: entry 10: ", "no argument"},
        {"entry 10 with a percent sign",
         {{10, "50% DONE"}},
         "",
         "",
         ":22: error: entry 10: ",
         "\"% \""},
        {"entry 13 with %d", {{13, "ROW %d"}}, "", "", ":28: error: entry 13: ", "\"%d\""},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedWorkFolder folder;
        const CompileRun run = compile(c.head + fixtureSource(c.overrides, c.tail));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("in.txt") + c.expected), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("out.msg not written"), std::string::npos) << run.err;
        EXPECT_FALSE(test::fileExists("out.msg"));
    }
}

TEST(MessageCompiler, RefusedSourceLeavesThePreviousCatalogue) {
    test::ScopedWorkFolder folder;
    const std::vector<uint8_t> previous = test::catalogueBytes(test::sampleTexts());
    test::writeFile("out.msg", previous);
    EXPECT_EQ(compile(fixtureSource({{3, std::nullopt}})).status, 1);
    EXPECT_EQ(test::readFile("out.msg"), previous);
    EXPECT_FALSE(test::fileExists("out.msg.tmp"));
}

TEST(MessageCompiler, WritesTheCatalogueTheProgramReads) {
    test::ScopedWorkFolder folder;
    // Percent signs written "%%" are sound in every format; comments, CR LF line ends, escaped
    // lines and trailing empty lines follow the source rules.
    std::string source = fixtureSource({{10, "100%% DONE"},
                                        {13, "ROW %%"},
                                        {14, "SAVED\r\n# not text\r\n%s\r\n\r\n"},
                                        {30, "\\# NOT A COMMENT\n\\@31\n\\\\"},
                                        {31, "\nBEGINS EMPTY\n\n\n"},
                                        {1, ""}});
    const CompileRun run = compile(source);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(test::fileExists("out.msg.tmp"));

    const std::vector<uint8_t> bytes = test::readFile("out.msg");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), SOURCE_ENTRY_COUNT);
    EXPECT_EQ(size_t(bytes[2] | (bytes[3] << 8)) + 4, bytes.size());
    MessageCatalogue catalogue;
    ASSERT_TRUE(parseCatalogue(bytes.data(), bytes.size(), catalogue).ok());
    ASSERT_EQ(catalogue.entries.size(), static_cast<size_t>(SOURCE_ENTRY_COUNT));
    EXPECT_STREQ(catalogueText(catalogue, 0), "T0");
    EXPECT_STREQ(catalogueText(catalogue, 1), "");
    EXPECT_STREQ(catalogueText(catalogue, 10), "100%% DONE");
    EXPECT_STREQ(catalogueText(catalogue, 14), "SAVED\n%s");
    EXPECT_STREQ(catalogueText(catalogue, 30), "# NOT A COMMENT\n@31\n\\");
    EXPECT_STREQ(catalogueText(catalogue, 31), "\nBEGINS EMPTY");
    EXPECT_STREQ(catalogueText(catalogue, 103), "T103\n");
    EXPECT_STREQ(catalogueText(catalogue, 105), "T105 %s");

    char shown[MESSAGE_BUFFER_SIZE];
    formatMessage(shown, sizeof shown, catalogueText(catalogue, 10), nullptr);
    EXPECT_STREQ(shown, "100% DONE");
}

TEST(MessageCompiler, WarnsWhereATextDoesNotFitItsPlace) {
    const std::string x36(36, 'X');
    struct RoomCase {
        const char* name;
        int entry;
        std::string text;
        const char* fragment; // nullptr: no warning
    };
    const RoomCase cases[] = {
        {"map opening line of 20", 0, std::string(20, 'L'), nullptr},
        {"map opening line of 21", 0, std::string(21, 'L'), "21 characters long"},
        {"modification name of 18", 5, std::string(18, 'M'), nullptr},
        {"modification name of 19", 5, std::string(19, 'M'), "holds 18"},
        {"modification name on two lines", 5, "CUT\nWORD", "takes 2 lines"},
        {"map label of 9", 13, std::string(9, 'R'), nullptr},
        {"map label of 10", 13, std::string(10, 'R'), "holds 9"},
        {"value line of 39", 20, std::string(39, 'V'), nullptr},
        {"value line of 40", 20, std::string(40, 'V'), "holds 39"},
        {"value label of 6", 63, "REFER.", nullptr},
        {"value label of 7", 64, "CURRENT", "holds 6"},
        {"menu line of 30", 70, std::string(30, 'N'), nullptr},
        {"menu line of 31", 70, std::string(31, 'N'), "31 characters long; a main menu line"},
        {"tip of 31", 85, std::string(31, 'T'), "a tip holds 30"},
        // A centred tip keeps a character clear of the tip line's frame on each side.
        {"tip of 28", 92, std::string(28, 'T'), nullptr},
        {"tip of 29", 92, std::string(29, 'T'), "29 characters long; a tip holds 28 to keep 1"},
        {"tip of 30", 81, std::string(30, 'T'), "30 characters long; a tip holds 28 to keep 1"},
        {"box of 4 lines", 93, "A\nB\nC\n" + x36, nullptr},
        {"box of 5 lines", 94, "A\nB\nC\nD\nE", "takes 5 lines; a message box holds 4"},
        // A full line and a line end after it leave an empty line on the screen.
        {"box with a full line", 65, x36 + "\nA", "fills the whole width"},
        {"box wrapped onto a fifth line", 65, "A\nB\nC\n" + x36 + "Y", "takes 5 lines; a"},
        // Measured with the path in place: four lines in the source, five on the screen.
        {"box with its path", 11, "A\nB\nC\nCANNOT OPEN %s", "takes 5 lines with \""},
        {"box with the path on its own line", 11, "A\nB\nC\n%s", nullptr},
        {"page of 14 lines", 96, std::string("P\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP"), nullptr},
        {"page of 15 lines", 96, std::string("P\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP\nP"),
         "an information page holds 14"},
        {"page line of 41", 97, std::string(41, 'P'), "breaks it inside a word"},
        {"terminal line without line end", 103, "NO DISPLAY", "end it with a line end"},
        {"character without a glyph", 80, "PRESS_KEY", "\"_\" has no glyph"},
        {"backslash drawn as slash", 81, "A\\B", "drawn as \"/\""},
        {"empty menu line", 66, "", "is empty"},
        {"unused entry may be empty", 102, "", nullptr},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueSource source;
        const std::vector<CatalogueDiagnostic> diagnostics =
            checkSource(fixtureSource({{c.entry, c.text}}), source);
        const std::string described = describeAll("in.txt", diagnostics);
        for (const CatalogueDiagnostic& diagnostic : diagnostics) {
            EXPECT_EQ(diagnostic.severity, DiagnosticSeverity::Warning) << described;
            EXPECT_EQ(diagnostic.entry, c.entry) << described;
        }
        if (c.fragment == nullptr) {
            EXPECT_TRUE(diagnostics.empty()) << described;
        } else {
            EXPECT_NE(described.find(c.fragment), std::string::npos) << described;
        }
    }

    // Warnings do not stop the compiler.
    test::ScopedWorkFolder folder;
    const CompileRun run = compile(fixtureSource({{70, std::string(31, 'N')}}));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("in.txt:142: warning: entry 70: "), std::string::npos) << run.err;
    EXPECT_TRUE(test::fileExists("out.msg"));
}

TEST(MessageCompiler, LaysTextOutAsItIsDrawn) {
    struct LayoutCase {
        std::string text;
        int wrapWidth_px;
        std::vector<std::string> lines;
    };
    const std::string x36(36, 'X');
    const LayoutCase cases[] = {
        // A character stays on the line while its last column is at most the wrap width right
        // of the start: the fourth ends at 18.
        {"ABCDEFGHIJ", 18, {"ABCD", "EFGH", "IJ"}},
        {"ABCDEFGHIJ", 17, {"ABC", "DEF", "GHI", "J"}},
        {x36, 180, {x36}},
        {x36 + "Y", 180, {x36, "Y"}},
        {x36 + "\nY", 180, {x36, "", "Y"}},
        {"A\n\nB\n\n", 180, {"A", "", "B"}},
        {"", 180, {}},
        {"\n", 180, {}},
        {"AB\rC", 180, {"CB"}},
        {std::string(50, 'N'), 0, {std::string(50, 'N')}},
        {"ABC", 3, {"A", "B", "C"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(layoutText(c.text, c.wrapWidth_px), c.lines);
    }
}

TEST(MessageCompiler, FormatsTextsAsTheProgramDoes) {
    const char* formats[] = {
        "%s", "CANNOT OPEN\n%s", "%%s", "100%% %s", "%s AND %s", "%d %s", "%", "%%", "", "A%"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        char expected[MESSAGE_BUFFER_SIZE];
        formatMessage(expected, sizeof expected, format, "/home/user/x");
        EXPECT_EQ(formatLikeProgram(format, "/home/user/x"), expected);
    }
}

TEST(MessageCompiler, FailedWriteKeepsNoTemporaryFile) {
    test::ScopedWorkFolder folder;
    std::string why;
    EXPECT_EQ(writeFileReplacing("no/such/folder/out.msg", {1, 2, 3}, why), 0);
    EXPECT_NE(why.find("no/such/folder/out.msg.tmp"), std::string::npos) << why;

    // A folder in the way of the rename: the temporary file is removed again.
    std::filesystem::create_directory("taken");
    test::writeFile("taken/inside", {1});
    EXPECT_EQ(writeFileReplacing("taken", {1, 2, 3}, why), 0);
    EXPECT_FALSE(test::fileExists("taken.tmp"));

    EXPECT_EQ(writeFileReplacing("fresh.msg", {1, 2, 3}, why), 1);
    EXPECT_EQ(test::readFile("fresh.msg"), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
} // namespace rovan
