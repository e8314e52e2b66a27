#include "base/file_io.h"
#include "base/random.h"
#include "base/system.h"
#include "formats/event_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace rovan {
namespace {

using Words = std::vector<int16_t>;

void appendWords(std::vector<uint8_t>& bytes, const Words& words) {
    for (const int16_t word : words) {
        const auto value = static_cast<uint16_t>(word);
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
}

// A file of records (seven words each) and, where a record is {-1, -1}, an end marker.
std::vector<uint8_t> eventBytes(const std::vector<Words>& records) {
    std::vector<uint8_t> bytes;
    for (const Words& record : records) {
        appendWords(bytes, record);
    }
    return bytes;
}

const Words MARKER = {-1, -1};

SectorModifications mods(std::initializer_list<int16_t> values) {
    SectorModifications m{};
    int i = 0;
    for (const int16_t v : values) {
        m.values[i++] = v;
    }
    return m;
}

// The state the generator reaches from `state` after `draws` draws.
uint32_t stateAfter(uint32_t state, int draws) {
    const uint32_t saved = randomGetState();
    randomSetState(state);
    for (int i = 0; i < draws; ++i) {
        randomNext();
    }
    const uint32_t result = randomGetState();
    randomSetState(saved);
    return result;
}

// The codec needs no screen: a work folder, and the random numbers from their start.
class EventFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        randomSetState(1);
        game = folder.path + "/game";
        // Sector index 2 lives in s3; the level directory may be in any letter case.
        level = game + "/S3";
        std::filesystem::create_directories(level);
        current = level + "/EVENTS.PC";
    }

    FileResult rewrite(const SectorModifications& m) {
        GameDirectory directory{game};
        return rewriteEventFile(directory, 2, m);
    }

    // Rewrites `records` with `m` and returns the bytes of the new EVENTS.PC.
    std::vector<uint8_t> rewritten(const std::vector<uint8_t>& bytes,
                                   const SectorModifications& m) {
        test::writeFile(current, bytes);
        EXPECT_TRUE(rewrite(m).ok());
        return test::readFile(current);
    }

    EventStatistics statisticsOf(const std::vector<uint8_t>& bytes) {
        test::writeFile(current, bytes);
        EventStatistics s{};
        s.pairs[0].maximum = 77; // overwritten by the call
        EXPECT_TRUE(readEventStatistics(game.c_str(), 2, s).ok());
        return s;
    }

    test::ScopedWorkFolder folder;
    std::string game;
    std::string level;
    std::string current;
};

// The fault a call returned, and the file it names.
void expectFault(const FileResult& result, FileFault fault, const std::string& path) {
    EXPECT_EQ(result.fault, fault);
    EXPECT_EQ(result.path, path);
}

using Pairs = std::vector<std::pair<int16_t, int16_t>>;

Pairs pairsOf(const EventStatistics& s) {
    Pairs p;
    for (const EventStatisticsPair& pair : s.pairs) {
        p.emplace_back(pair.minimum, pair.maximum);
    }
    return p;
}

TEST_F(EventFileTest, StatisticsOverActiveRecordsInModificationOrder) {
    const Pairs zeros(MODIFICATION_COUNT, {0, 0});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Pairs expected;
    };
    // Pair i describes word 1, 3, 0, 5, 6, 2, 4; the words differ so a swapped pair shows.
    const Case cases[] = {
        {"empty file", {}, zeros},
        {"marker only", eventBytes({MARKER}), zeros},
        {"inactive events are left out", eventBytes({{900, 0, 9, 9, 9, 9, 9}, MARKER}), zeros},
        {"one event, position in units of 16",
         eventBytes({{260, 3, 5, 7, 11, 13, 17}, MARKER}),
         {{3, 3}, {7, 7}, {16, 16}, {13, 13}, {17, 17}, {5, 5}, {11, 11}}},
        {"positions 95 and 260 give 5 and 16; records behind the marker count",
         eventBytes({{95, 2, 40, 1, 199, 0, 30},
                     MARKER,
                     {260, 9, 1, 8, 0, 150, 1},
                     {500, 0, 1, 1, 1, 1, 1}}),
         {{2, 9}, {1, 8}, {5, 16}, {0, 150}, {1, 30}, {1, 40}, {0, 199}}},
        {"negative values: the maximum stays 0, the minimum is the true one",
         eventBytes({{-40, -2, -3, -4, -5, -6, -7}}),
         {{-2, 0}, {-4, 0}, {-2, 0}, {-6, 0}, {-7, 0}, {-3, 0}, {-5, 0}}},
        {"a record cut short at the end is not counted",
         [] {
             std::vector<uint8_t> b = eventBytes({{32, 1, 1, 1, 1, 1, 1}});
             appendWords(b, {6400, 50, 50});
             return b;
         }(),
         {{1, 1}, {1, 1}, {2, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pairsOf(statisticsOf(c.bytes)), c.expected);
    }
}

TEST_F(EventFileTest, StatisticsOfAMissingFileAreZero) {
    EventStatistics s{};
    s.pairs[3].minimum = 5;
    expectFault(readEventStatistics(game.c_str(), 2, s), FileFault::NotOpened, current);
    EXPECT_EQ(pairsOf(s), Pairs(MODIFICATION_COUNT, {0, 0}));
}

TEST_F(EventFileTest, RewriteCopiesWhatItMustNotChange) {
    const std::vector<uint8_t> inactive = eventBytes({{300, 0, 99, 0, -3, 500, 77}});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"empty file", {}, {}},
        {"marker only", eventBytes({MARKER}), eventBytes({MARKER})},
        {"an inactive event byte for byte", inactive, inactive},
        {"records behind the first marker are dropped",
         eventBytes({{300, 0, 99, 0, -3, 500, 77}, MARKER, {1, 1, 1, 1, 1, 1, 1}, MARKER}),
         eventBytes({{300, 0, 99, 0, -3, 500, 77}, MARKER})},
        {"a record cut short keeps its last bytes",
         [] {
             std::vector<uint8_t> b = eventBytes({{300, 0, 99, 0, -3, 500, 77}});
             b.insert(b.end(), {0x10, 0x20, 0x30, 0x40, 0x50});
             return b;
         }(),
         [] {
             std::vector<uint8_t> b = eventBytes({{300, 0, 99, 0, -3, 500, 77}});
             b.insert(b.end(), {0x10, 0x20, 0x30, 0x40, 0x50});
             return b;
         }()},
        {"half an end marker is kept", {0xFF, 0xFF}, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = randomGetState();
        EXPECT_EQ(rewritten(c.bytes, mods({100, 100, 100, 50, 50, 50, 50})), c.expected);
        EXPECT_EQ(test::readFile(level + "/EVENTS.OLD"), c.bytes);
        EXPECT_FALSE(test::fileExists(level + "/EVENTS.NEW"));
        // Nothing active, so nothing drawn.
        EXPECT_EQ(randomGetState(), before);
    }
}

TEST_F(EventFileTest, OffsetsAreAddedAndHeldInTheirRanges) {
    struct Case {
        const char* name;
        Words before;
        SectorModifications m;
        Words after;
    };
    const Case cases[] = {
        {"word 2 of 50 becomes 40 and word 4 of -3 becomes 0 with offsets 0",
         {5, 1, 50, 1, -3, 10, 10},
         mods({}),
         {5, 1, 40, 1, 0, 10, 10}},
        {"lower ends", {5, 1, 0, 1, 0, 0, 0}, mods({}), {5, 1, 1, 1, 0, 0, 1}},
        {"each offset on its own word",
         {5, 1, 10, 1, 100, 100, 10},
         mods({0, 0, 0, 3, 4, 5, 6}),
         {5, 1, 15, 1, 106, 103, 14}},
        {"upper ends",
         {5, 1, 30, 1, 150, 150, 25},
         mods({0, 0, 0, 100, 100, 100, 100}),
         {5, 1, 40, 1, 199, 199, 30}},
        {"no 16-bit wrap-around",
         {5, 1, 32767, 1, 32767, 32700, -32768},
         mods({0, 0, 0, 100, -100, 100, 100}),
         {5, 1, 40, 1, 199, 199, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewritten(eventBytes({c.before, MARKER}), c.m), eventBytes({c.after, MARKER}));
    }
}

TEST_F(EventFileTest, EveryActiveEventTakesItsThreeTestDraws) {
    struct Case {
        const char* name;
        SectorModifications m;
        int drawsPerEvent;
    };
    // Two active events and an inactive one; the span 0..7 is too small to displace anything.
    const Case cases[] = {
        {"percentages 0", mods({0, 0, 0}), 3},
        {"percentage 100 on both reductions", mods({100, 100, 0}), 5},
        {"percentage 100 on a span too small to displace", mods({0, 0, 100}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t start = randomGetState();
        const std::vector<uint8_t> out = rewritten(
            eventBytes(
                {{0, 7, 1, 7, 0, 0, 1}, {3, 0, 1, 1, 1, 1, 1}, {7, 7, 1, 7, 0, 0, 1}, MARKER}),
            c.m);
        EXPECT_EQ(randomGetState(), stateAfter(start, 2 * c.drawsPerEvent));
        EXPECT_EQ(out.size(), 3u * EVENT_RECORD_BYTES + EVENT_END_MARKER_BYTES);
        // Positions stay where they were.
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[2 * static_cast<size_t>(EVENT_RECORD_BYTES)], 7);
    }
}

TEST_F(EventFileTest, ReductionsGiveARemainderThatIsNeverZero) {
    // Words 1 and 3 of 1 and 2 always become 1; a word 3 of 0 has no remainder and stays 0
    // (taking one would divide by zero), while its draw is still made.
    const std::vector<uint8_t> out =
        rewritten(eventBytes({{0, 1, 1, 2, 0, 0, 1}, {0, 2, 1, 1, 0, 0, 1}, {0, 2, 1, 0, 0, 0, 1}}),
                  mods({100, 100, 0}));
    EXPECT_EQ(out,
              eventBytes({{0, 1, 1, 1, 0, 0, 1}, {0, 1, 1, 1, 0, 0, 1}, {0, 1, 1, 0, 0, 0, 1}}));
    EXPECT_EQ(randomGetState(), stateAfter(1, 3 * 5));

    // Larger words land in 1 .. word - 1 (or stay 1 where the remainder was 0).
    std::vector<Words> records(200, Words{0, 30000, 1, -50, 0, 0, 1});
    const std::vector<uint8_t> reduced = rewritten(eventBytes(records), mods({100, 100, 0}));
    std::set<int> seen;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint8_t* r = reduced.data() + i * EVENT_RECORD_BYTES;
        const auto w1 = static_cast<int16_t>(r[2] | (r[3] << 8));
        const auto w3 = static_cast<int16_t>(r[6] | (r[7] << 8));
        EXPECT_GE(w1, 1);
        EXPECT_LT(w1, 30000);
        EXPECT_GE(w3, 1);
        EXPECT_LT(w3, 50);
        seen.insert(w1);
    }
    EXPECT_GT(seen.size(), 150u);
}

TEST_F(EventFileTest, DisplacementMovesInsideTheSpanAndNeverByZero) {
    // posMin 100 (an inactive event widens the span) and posMax 240: range 20, half 10.
    std::vector<Words> records = {{100, 0, 1, 1, 1, 1, 1}, {240, 0, 1, 1, 1, 1, 1}};
    for (int i = 0; i < 400; ++i) {
        records.push_back({170, 1, 1, 1, 1, 1, 1});
    }
    const std::vector<uint8_t> out = rewritten(eventBytes(records), mods({0, 0, 100}));
    std::set<int> moves;
    for (size_t i = 2; i < records.size(); ++i) {
        const uint8_t* r = out.data() + i * EVENT_RECORD_BYTES;
        const int move = static_cast<int16_t>(r[0] | (r[1] << 8)) - 170;
        EXPECT_NE(move, 0);
        moves.insert(move);
    }
    std::set<int> expected;
    for (int move = -10; move <= 9; ++move) {
        if (move != 0) {
            expected.insert(move);
        }
    }
    EXPECT_EQ(moves, expected);

    // Moves past either end of the span stop at the end.
    test::writeFile(current, eventBytes({{100, 1, 1, 1, 1, 1, 1}, {240, 1, 1, 1, 1, 1, 1}}));
    for (int i = 0; i < 50; ++i) {
        const std::vector<uint8_t> again = rewritten(test::readFile(current), mods({0, 0, 100}));
        for (size_t e = 0; e < 2; ++e) {
            const int position = static_cast<int16_t>(again[e * EVENT_RECORD_BYTES] |
                                                      (again[e * EVENT_RECORD_BYTES + 1] << 8));
            EXPECT_GE(position, 100);
            EXPECT_LE(position, 240);
        }
    }
}

TEST_F(EventFileTest, ASpanTooSmallDisplacesNothing) {
    // posMax - posMin = 10 gives range 1: no displacement but 0 exists, which must not loop.
    const std::vector<uint8_t> bytes =
        eventBytes({{100, 1, 1, 1, 1, 1, 1}, {110, 1, 1, 1, 1, 1, 1}, MARKER});
    EXPECT_EQ(rewritten(bytes, mods({0, 0, 100})), bytes);
    EXPECT_EQ(randomGetState(), stateAfter(1, 2 * 3));
}

TEST_F(EventFileTest, DrawSequenceFromAKnownState) {
    // From state 1 the generator gives 16838 5758 10113 17515 31051 5627 23010 7419 16212 4086
    // 2749 12767. Span 100..240 (the inactive event sets 240): range 20, half 10.
    const std::vector<uint8_t> bytes = eventBytes({
        {100, 7, 10, 9, 50, 60, 5},
        {240, 0, 3, 3, 3, 3, 3},
        {150, 11, 20, 13, 0, 0, 1},
        MARKER,
    });
    // Event 1: 38 < 50, 5758 % 7 = 4; 13 < 50, 17515 % 9 = 1; 51 < 100, 5627 % 20 = 7, so
    // 100 - 3 = 97, held at 100. Event 3: 10 < 50, 7419 % 11 = 5; 12 < 50, 4086 % 13 = 4;
    // 49 < 100, 12767 % 20 = 7, so 150 - 3 = 147.
    const std::vector<uint8_t> expected = eventBytes({
        {100, 4, 10, 1, 50, 60, 5},
        {240, 0, 3, 3, 3, 3, 3},
        {147, 5, 20, 4, 0, 0, 1},
        MARKER,
    });
    EXPECT_EQ(rewritten(bytes, mods({50, 50, 100})), expected);
    EXPECT_EQ(randomGetState(), stateAfter(1, 12));

    // The same with percentages 50, 50, 50: the third test draw of event 1 (51) fails, so
    // event 3 starts at the sixth draw. 5627 % 100 = 27 < 50, 23010 % 11 = 9; 7419 % 100 = 19
    // < 50, 16212 % 13 = 1 -> 1; 4086 % 100 = 86, no move.
    randomSetState(1);
    EXPECT_EQ(rewritten(bytes, mods({50, 50, 50})), eventBytes({
                                                        {100, 4, 10, 1, 50, 60, 5},
                                                        {240, 0, 3, 3, 3, 3, 3},
                                                        {150, 9, 20, 1, 0, 0, 1},
                                                        MARKER,
                                                    }));
    EXPECT_EQ(randomGetState(), stateAfter(1, 10));
}

// Files far larger than the codec's read buffer: records and markers then lie across the
// buffer's ends at every offset. Both operations must give what the record-by-record forms
// give: the minimum and maximum of each word, and modifyEvent applied to each active event.
TEST_F(EventFileTest, LargeFilesGiveWhatOneRecordAtATimeGives) {
    // 40,000 records (560 KB): a marker after the first 25,000 shifts the records behind it by
    // 4 bytes, and the file ends inside a record.
    constexpr int count = 40000;
    std::vector<Words> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        records.push_back({static_cast<int16_t>((i * 37) % 20000 - 500),
                           static_cast<int16_t>(i % 9 == 0 ? 0 : 1 + i % 23),
                           static_cast<int16_t>(1 + i % 40), static_cast<int16_t>(i % 300 - 20),
                           static_cast<int16_t>(i % 200), static_cast<int16_t>((i * 7) % 200),
                           static_cast<int16_t>(1 + (i * 3) % 30)});
    }
    std::vector<Words> withMarker = records;
    withMarker.insert(withMarker.begin() + 25000, MARKER);
    std::vector<uint8_t> bytes = eventBytes(withMarker);
    appendWords(bytes, {1, 2, 3});

    int16_t posMin = INT16_MAX;
    int16_t posMax = 0;
    Pairs expectedPairs(MODIFICATION_COUNT, {INT16_MAX, 0});
    for (const Words& record : records) {
        posMin = std::min(posMin, record[0]);
        posMax = std::max(posMax, record[0]);
        for (int i = 0; record[1] != 0 && i < MODIFICATION_COUNT; ++i) {
            const int16_t value = record[static_cast<size_t>(MODIFIED_EVENT_WORD[i])];
            auto& pair = expectedPairs[static_cast<size_t>(i)];
            pair = {std::min(pair.first, value), std::max(pair.second, value)};
        }
    }
    expectedPairs[2] = {static_cast<int16_t>(expectedPairs[2].first / 16),
                        static_cast<int16_t>(expectedPairs[2].second / 16)};
    EXPECT_EQ(pairsOf(statisticsOf(bytes)), expectedPairs);

    const SectorModifications m = mods({30, 40, 50, 2, -3, 4, -5});
    randomSetState(777);
    std::vector<Words> expected;
    for (size_t i = 0; i < 25000; ++i) {
        EventRecord record{};
        std::copy(records[i].begin(), records[i].end(), record.words);
        if (record.words[1] != 0) {
            modifyEvent(record, m, posMin, posMax);
        }
        expected.emplace_back(record.words, record.words + EVENT_WORD_COUNT);
    }
    expected.push_back(MARKER);
    const uint32_t stateAfterReference = randomGetState();
    randomSetState(777);
    EXPECT_EQ(rewritten(bytes, m), eventBytes(expected));
    EXPECT_EQ(randomGetState(), stateAfterReference);
}

TEST_F(EventFileTest, OldHoldsTheFileBeforeTheLatestRewrite) {
    const std::vector<uint8_t> original = eventBytes({{5, 1, 10, 1, 10, 10, 10}, MARKER});
    test::writeFile(current, original);
    ASSERT_TRUE(rewrite(mods({0, 0, 0, 1, 1, 1, 1})).ok());
    const std::vector<uint8_t> first = test::readFile(current);
    EXPECT_EQ(first, eventBytes({{5, 1, 11, 1, 11, 11, 11}, MARKER}));
    EXPECT_EQ(test::readFile(level + "/EVENTS.OLD"), original);
    ASSERT_TRUE(rewrite(mods({0, 0, 0, 1, 1, 1, 1})).ok());
    EXPECT_EQ(test::readFile(current), eventBytes({{5, 1, 12, 1, 12, 12, 12}, MARKER}));
    EXPECT_EQ(test::readFile(level + "/EVENTS.OLD"), first);
    EXPECT_FALSE(test::fileExists(level + "/EVENTS.NEW"));
}

TEST_F(EventFileTest, FilesAreFoundInAnyCaseAndNewOnesFollowEventsPc) {
    const std::string lower = level + "/events.pc";
    const std::vector<uint8_t> original = eventBytes({{5, 1, 10, 1, 10, 10, 10}});
    test::writeFile(lower, original);
    test::writeFile(level + "/Events.Old", {1, 2, 3});
    ASSERT_TRUE(rewrite(mods({})).ok());
    std::set<std::string> names;
    for (std::string name : test::folderEntries(level)) {
#ifdef _WIN32
        // Where the file system ignores letter case, the new old file and the stale one are one
        // name, spelt as the system keeps it.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"events.pc", "events.old"}));
    EXPECT_EQ(test::readFile(level + "/events.old"), original);
}

TEST_F(EventFileTest, FailuresNameTheirFileAndKeepEventsPc) {
    const std::vector<uint8_t> original = eventBytes({{5, 1, 10, 1, 10, 10, 10}, MARKER});

    // No EVENTS.PC.
    expectFault(rewrite(mods({})), FileFault::NotOpened, current);

    // EVENTS.NEW cannot be created (a folder holds its name).
    test::writeFile(current, original);
    std::filesystem::create_directory(level + "/EVENTS.NEW");
    expectFault(rewrite(mods({})), FileFault::NotCreated, level + "/EVENTS.NEW");
    EXPECT_EQ(test::readFile(current), original);
    std::filesystem::remove(level + "/EVENTS.NEW");

    // EVENTS.OLD cannot be made (a folder that cannot be removed holds its name): EVENTS.PC
    // keeps its content and EVENTS.NEW holds the new events.
    std::filesystem::create_directories(level + "/EVENTS.OLD/inside");
    expectFault(rewrite(mods({0, 0, 0, 1})), FileFault::NotRenamed, current);
    EXPECT_EQ(test::readFile(current), original);
    EXPECT_EQ(test::readFile(level + "/EVENTS.NEW"),
              eventBytes({{5, 1, 10, 1, 10, 11, 10}, MARKER}));

    // The same for a rewrite that changes nothing, which needs no EVENTS.NEW: none is left.
    std::filesystem::remove(level + "/EVENTS.NEW");
    expectFault(rewrite(mods({})), FileFault::NotRenamed, current);
    EXPECT_EQ(test::readFile(current), original);
    EXPECT_FALSE(test::fileExists(level + "/EVENTS.NEW"));
}

TEST_F(EventFileTest, AFailedWriteLeavesEveryFileAsItWas) {
    // Enough events for several buffered writes; the second one fails half-way.
    std::vector<Words> records(20000, Words{5, 1, 10, 1, 10, 10, 10});
    records.push_back(MARKER);
    const std::vector<uint8_t> original = eventBytes(records);
    const std::vector<uint8_t> old = {9, 8, 7};
    test::writeFile(current, original);
    test::writeFile(level + "/EVENTS.OLD", old);
    test::ScopedWriteFault fault(original.size() / 2);
    expectFault(rewrite(mods({0, 0, 0, 5})), FileFault::WriteFailed, level + "/EVENTS.NEW");
    EXPECT_GT(fault.failures(), 0);
    EXPECT_EQ(test::readFile(current), original);
    EXPECT_EQ(test::readFile(level + "/EVENTS.OLD"), old);
    EXPECT_FALSE(test::fileExists(level + "/EVENTS.NEW"));
}

// Every file in the level directory, with its bytes; a link shows as "-> target".
std::map<std::string, std::string> folderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            contents[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            const std::vector<uint8_t> bytes = test::readFile(entry.path().string());
            contents[name] = std::string(bytes.begin(), bytes.end());
        } else {
            contents[name] = "(not a file)";
        }
    }
    return contents;
}

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A read error, a FIFO or an endless device in place of EVENTS.PC: neither the statistics nor
// the rewrite take what was read for events, and no file changes.
TEST_F(EventFileTest, WhatCannotBeReadWholeIsNeverTakenForEvents) {
    std::vector<Words> records(3000, Words{5, 1, 10, 1, 10, 10, 10});
    records.push_back(MARKER);
    const std::vector<uint8_t> original = eventBytes(records);
    const std::vector<uint8_t> old = {9, 8, 7};
    const struct {
        const char* what;
        std::optional<size_t> readFailsAfter; // nullopt: no read fault
        std::function<void()> make;
        FileFault fault;
    } cases[] = {
        {"read error at once", 0, [&] { test::writeFile(current, original); },
         FileFault::ReadFailed},
        {"read error in the first pass", original.size() / 2,
         [&] { test::writeFile(current, original); }, FileFault::ReadFailed},
        {"read error in the copy", original.size() + original.size() / 2,
         [&] { test::writeFile(current, original); }, FileFault::ReadFailed},
        {"no regular file", std::nullopt, [&] { ASSERT_TRUE(test::makeNonRegularFile(current)); },
         FileFault::NotRegular},
#ifndef _WIN32
        {"link to an endless device", std::nullopt,
         [&] { std::filesystem::create_symlink("/dev/zero", current); }, FileFault::NotRegular},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(level);
        std::filesystem::create_directories(level);
        c.make();
        test::writeFile(level + "/EVENTS.OLD", old);
        const auto before = folderContents(level);
        // The statistics read the file once, so a fault in the rewrite's second pass never
        // reaches them.
        const bool oneReadFails = !c.readFailsAfter || *c.readFailsAfter < original.size();
        for (const bool statistics : {true, false}) {
            if (statistics && !oneReadFails) {
                continue;
            }
            std::optional<test::ScopedReadFault> fault;
            if (c.readFailsAfter) {
                fault.emplace(*c.readFailsAfter);
            }
            EventStatistics s{};
            const FileResult result =
                statistics ? readEventStatistics(game.c_str(), 2, s) : rewrite(mods({1}));
            EXPECT_EQ(result.fault, c.fault);
            EXPECT_EQ(result.path, current);
            EXPECT_EQ(pairsOf(s), pairsOf(EventStatistics{}));
            EXPECT_EQ(folderContents(level), before);
        }
    }
}

// EVENTS.NEW is always a fresh file: a stale one that is a second name of EVENTS.PC, or a link
// to another file, is taken away without being written through, and an EVENTS.PC that links to
// EVENTS.NEW stays a link to the new events.
TEST_F(EventFileTest, TheNewFileNeverWritesThroughALink) {
    const std::vector<uint8_t> original = eventBytes({{5, 1, 10, 1, 10, 10, 10}, MARKER});
    const std::string changed = text(eventBytes({{5, 1, 10, 1, 10, 11, 10}, MARKER}));
    const std::string elsewhere = folder.path + "/elsewhere";
    const std::string fresh = level + "/EVENTS.NEW";
    const struct {
        const char* what;
        std::function<void()> make;
        std::map<std::string, std::string> after;
    } cases[] = {
        {"EVENTS.PC and EVENTS.NEW are one file",
         [&] {
             test::writeFile(current, original);
             ASSERT_EQ(sys::makeLink(current.c_str(), fresh.c_str()), 0);
         },
         {{"EVENTS.PC", changed}, {"EVENTS.OLD", text(original)}}},
#ifndef _WIN32
        {"EVENTS.PC links to EVENTS.NEW",
         [&] {
             test::writeFile(fresh, original);
             std::filesystem::create_symlink("EVENTS.NEW", current);
         },
         {{"EVENTS.PC", "-> EVENTS.NEW"}, {"EVENTS.NEW", changed}, {"EVENTS.OLD", text(original)}}},
        {"a stale EVENTS.NEW links elsewhere",
         [&] {
             test::writeFile(current, original);
             std::filesystem::create_symlink(elsewhere, fresh);
         },
         {{"EVENTS.PC", changed}, {"EVENTS.OLD", text(original)}}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(level);
        std::filesystem::create_directories(level);
        test::writeFile(elsewhere, {4, 4, 4});
        c.make();
        ASSERT_TRUE(rewrite(mods({0, 0, 0, 1})).ok());
        EXPECT_EQ(folderContents(level), c.after);
        EXPECT_EQ(test::readFile(elsewhere), (std::vector<uint8_t>{4, 4, 4}));
    }
}

// A linked EVENTS.PC stays a link and the file it points to takes the new events; the new file
// keeps the old one's permission bits; a read-only EVENTS.PC is left alone.
TEST_F(EventFileTest, LinksAndPermissionBitsAreKept) {
    const std::vector<uint8_t> original = eventBytes({{5, 1, 10, 1, 10, 10, 10}, MARKER});
#ifndef _WIN32
    const std::string changed = text(eventBytes({{5, 1, 10, 1, 10, 11, 10}, MARKER}));
    const std::string shared = folder.path + "/shared";
    std::filesystem::create_directory(shared);
    test::writeFile(shared + "/sector3.events", original);
    ASSERT_EQ(chmod((shared + "/sector3.events").c_str(), 0600), 0);
    std::filesystem::create_symlink(shared + "/sector3.events", current);
    ASSERT_TRUE(rewrite(mods({0, 0, 0, 1})).ok());
    EXPECT_EQ(folderContents(level),
              (std::map<std::string, std::string>{{"EVENTS.PC", "-> " + shared + "/sector3.events"},
                                                  {"EVENTS.OLD", text(original)}}));
    EXPECT_EQ(folderContents(shared),
              (std::map<std::string, std::string>{{"sector3.events", changed}}));
    EXPECT_EQ(test::permissionBits(current), 0600u);
#endif

    std::filesystem::remove_all(level);
    std::filesystem::create_directories(level);
    test::writeFile(current, original);
    test::makeReadOnly(current);
    expectFault(rewrite(mods({0, 0, 0, 1})), FileFault::ReadOnly, current);
    EXPECT_EQ(folderContents(level),
              (std::map<std::string, std::string>{{"EVENTS.PC", text(original)}}));
}

// Where EVENTS.PC lies on another file system than its level directory, EVENTS.OLD cannot be a
// second name of it and becomes a complete copy. Only a symbolic link (and /dev/shm) can put it
// there.
#ifndef _WIN32
TEST_F(EventFileTest, OldIsACopyWhereNoLinkCanBeMade) {
    char shm[] = "/dev/shm/rovan-test-XXXXXX";
    if (mkdtemp(shm) == nullptr) {
        GTEST_SKIP() << "no /dev/shm";
    }
    struct stat here {};
    struct stat there {};
    ASSERT_EQ(stat(level.c_str(), &here), 0);
    ASSERT_EQ(stat(shm, &there), 0);
    if (here.st_dev == there.st_dev) {
        std::filesystem::remove_all(shm);
        GTEST_SKIP() << "/dev/shm is on the test folder's file system";
    }
    std::vector<Words> records(20000, Words{5, 1, 10, 1, 10, 10, 10});
    records.push_back(MARKER);
    const std::vector<uint8_t> original = eventBytes(records);
    const std::string target = std::string(shm) + "/events";
    test::writeFile(target, original);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(target, current);
    test::writeFile(level + "/EVENTS.OLD", {1, 2});
    ASSERT_TRUE(rewrite(mods({0, 0, 0, 1})).ok());
    EXPECT_EQ(test::readFile(level + "/EVENTS.OLD"), original);
    EXPECT_EQ(test::permissionBits(level + "/EVENTS.OLD"), 0640u);
    EXPECT_EQ(folderContents(level).size(), 2u);
    EXPECT_EQ(folderContents(shm).size(), 1u);
    std::filesystem::remove_all(shm);
}
#endif

TEST_F(EventFileTest, ASaveWhileAnotherIsUnderWayIsRefused) {
    const std::vector<uint8_t> original = eventBytes({{5, 1, 10, 1, 10, 10, 10}, MARKER});
    test::writeFile(current, original);
    GameLock other;
    ASSERT_TRUE(lockGameDirectory(game.c_str(), other).ok());
    expectFault(rewrite(mods({0, 0, 0, 1})), FileFault::Busy, game);
    unlockGameDirectory(other);
    EXPECT_EQ(folderContents(level),
              (std::map<std::string, std::string>{{"EVENTS.PC", text(original)}}));
}

// Two programs rewriting the same sector at once: each rewrite adds 1 to word 4 of every
// event, so a file that mixed two results would hold two different values. Each rewrite waits
// for the other; in the end the file holds one value for every event, the number of rewrites
// that succeeded, and EVENTS.OLD the one before. The programs are forks of this one; on Windows,
// which has no fork, ASaveWhileAnotherIsUnderWayIsRefused shows the lock that keeps them apart.
#ifndef _WIN32
TEST_F(EventFileTest, TwoProgramsSavingAtOnceNeverMix) {
    constexpr int REWRITES_EACH = 6;
    std::vector<Words> records(80000, Words{5, 1, 10, 1, 0, 10, 10});
    records.push_back(MARKER);
    test::writeFile(current, eventBytes(records));
    const SectorModifications addOne = mods({0, 0, 0, 0, 0, 0, 1});

    pid_t children[2] = {};
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int succeeded = 0;
            for (int i = 0; i < REWRITES_EACH; ++i) {
                GameDirectory directory{game};
                succeeded += rewriteEventFile(directory, 2, addOne).ok() ? 1 : 0;
            }
            _exit(succeeded);
        }
    }
    int total = 0;
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        total += WEXITSTATUS(status);
    }
    EXPECT_GT(total, 0);

    // Every event of a file holds the same word 4, and the file is whole.
    const auto word4Values = [&](const std::string& path) {
        const std::vector<uint8_t> bytes = test::readFile(path);
        std::set<int> values;
        EXPECT_EQ(bytes.size(), records.size() * 14 - 10);
        for (size_t at = 0; at + 14 <= bytes.size(); at += 14) {
            values.insert(bytes[at + 8] | (bytes[at + 9] << 8));
        }
        return values;
    };
    EXPECT_EQ(word4Values(current), std::set<int>{total});
    EXPECT_EQ(word4Values(level + "/EVENTS.OLD"), std::set<int>{total - 1});
    EXPECT_FALSE(test::fileExists(level + "/EVENTS.NEW"));
}
#endif

} // namespace
} // namespace rovan
