// The level-file reader, split, the tier scaling and the shipped levels.
#include "challenge/level_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"

using challenge::Row;

// Each delimiter closes a piece, and text left after the last one makes a further piece if there
// is any. So n delimiters give n pieces or n + 1: "a,b" has one comma and two pieces, "a,b," has
// two commas and still two. The level reader depends on this, since a file ending in a line feed
// must not gain an extra row.
TEST(Split, PiecesBetweenDelimiters) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,b,", {"a", "b"}},  // no empty last piece
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {",", {""}},
        {",,", {"", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(challenge::split(c.text, ','), c.pieces) << "text: '" << c.text << "'";
        // The overload with a callback must deliver the same pieces in the same order as the one
        // returning a vector. The collector is new for each case, so nothing carries over.
        std::vector<std::string> sunk;
        challenge::split(c.text, ',', [&](const std::string& p) { sunk.push_back(p); });
        EXPECT_EQ(sunk, c.pieces);
    }
}

// Leading blanks are skipped, reading stops at the first character that is no digit, and text with
// no number gives 0. So "1x2" is 1, and the "\r" left by a CRLF line end does no harm.
TEST(LevelFile, CellsReadAsDecimalIntegers) {
    struct Case {
        const char* text;
        int value;
    };
    // Numbers too large for an int stick at the nearest limit instead of wrapping. The lowest int
    // is written as a subtraction because 2147483648 alone does not fit in an int.
    const Case cases[] = {
        {"12", 12},
        {" 12", 12},
        {"12 ", 12},
        {"12\r", 12},
        {"\t7", 7},
        {"", 0},
        {"x", 0},
        {"1x2", 1},
        {"-5", -5},
        {"007", 7},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(challenge::read_cell(c.text), c.value) << c.text;
}

// The checks sit on both edges of each range: 1 to 19 is a square, 20 to 29 a hexagon, 30 to 39 a
// circle, and 99 alone a cherry. The neighbours 0, 40, 98 and 100 must all be empty, which catches
// a bound that is off by one.
TEST(LevelFile, CodesMakeTheirCells) {
    using challenge::Cell;
    EXPECT_EQ(challenge::cell_of(0), Cell::Empty);
    EXPECT_EQ(challenge::cell_of(-3), Cell::Empty);
    EXPECT_EQ(challenge::cell_of(1), Cell::Square);
    EXPECT_EQ(challenge::cell_of(10), Cell::Square);
    EXPECT_EQ(challenge::cell_of(19), Cell::Square);
    EXPECT_EQ(challenge::cell_of(20), Cell::Hexagon);
    EXPECT_EQ(challenge::cell_of(29), Cell::Hexagon);
    EXPECT_EQ(challenge::cell_of(30), Cell::Circle);
    EXPECT_EQ(challenge::cell_of(39), Cell::Circle);
    EXPECT_EQ(challenge::cell_of(40), Cell::Empty);
    EXPECT_EQ(challenge::cell_of(98), Cell::Empty);
    EXPECT_EQ(challenge::cell_of(99), Cell::Cherry);
    EXPECT_EQ(challenge::cell_of(100), Cell::Empty);
}

// Outside input: every reading the format leaves open, and the safe reading chosen.
TEST(LevelFile, BadFilesReadSafely) {
    // Seven different values, so a cell that is lost, doubled or shifted shows up in the
    // comparison.
    const Row full{11, 12, 13, 14, 15, 16, 17};
    const Row empty{};
    struct Case {
        const char* what;
        std::string text;
        std::vector<Row> rows;
    };
    // A row comes out with seven cells whatever the line held: missing cells become 0, cells past
    // the seventh are dropped, and codes that make no cell become 0. In "huge numbers" the first
    // cell is read as 2147483647, which is no valid code, so the row stores 0 there and keeps the
    // 12 beside it.
    const Case cases[] = {
        {"final line feed", "11,12,13,14,15,16,17\n", {full}},
        {"no final line feed", "11,12,13,14,15,16,17", {full}},
        {"empty text", "", {}},
        {"CRLF", "11,12,13,14,15,16,17\r\n0,0,99,0,0,0,0\r\n", {full, {0, 0, 99, 0, 0, 0, 0}}},
        {"BOM",
         "\xEF\xBB\xBF"
         "11,12,13,14,15,16,17\n",
         {full}},
        {"blanks", " 11 ,12, 13 , 14,15 ,16,17\n", {full}},
        {"short row", "11,12\n", {{11, 12, 0, 0, 0, 0, 0}}},
        {"long row", "11,12,13,14,15,16,17,18,19\n", {full}},
        {"blank line keeps the rows above in place",
         "11,12,13,14,15,16,17\n\n31,0,0,0,0,0,0\n",
         {full, empty, {31, 0, 0, 0, 0, 0, 0}}},
        {"invalid codes", "40,98,100,-1,55,99,30\n", {{0, 0, 0, 0, 0, 99, 30}}},
        {"huge numbers",
         "99999999999999999999,12,-99999999999999999999,0,0,0,0\n",
         {{0, 12, 0, 0, 0, 0, 0}}},
        {"garbage", "abc,#,;;\n\x01\x02\xff\n", {empty, empty}},
        {"lone CR line", "\r\n", {empty}},
    };
    for (const Case& c : cases) EXPECT_EQ(challenge::read_level(c.text), c.rows) << c.what;
}

TEST(LevelFile, MissingFileGivesNoRows) {
    eng::FileService files;
    // The search path is the real resource folder, so the empty results come from the challenge
    // numbers and not from a folder that was never set.
    files.addSearchPath(VARNELLO_RESOURCE_DIR);
    EXPECT_TRUE(challenge::load_level(files, 100000).empty());
    EXPECT_TRUE(challenge::load_level(files, -1).empty());
    EXPECT_EQ(challenge::level_file_name(4), "challenges/c4.txt");
}

// Tier strength over every difficulty adjustment the catalogue uses (1 ... 8) and beyond,
// at each tier: m written out as the decimal the player's arithmetic gives, and every unit
// digit. Where (v mod 10) x m is whole it must come out whole, not a point lower.
TEST(LevelFile, TierStrengthIsExactForEveryAdjustmentAndTier) {
    // Hides challenge::Row inside this test.
    struct Row {
        int adjust;
        // Kept as text so that the expected values carry no binary rounding. The tiers multiply by
        // 1, 1.15, 1.3 and 1.3, so an adjustment of 3 gives 3.45 at tier 1.
        const char* m[4];  // tiers 0, 1, 2, 3
    };
    const Row rows[] = {
        {1, {"1", "1.15", "1.3", "1.3"}}, {2, {"2", "2.3", "2.6", "2.6"}},
        {3, {"3", "3.45", "3.9", "3.9"}}, {4, {"4", "4.6", "5.2", "5.2"}},
        {5, {"5", "5.75", "6.5", "6.5"}}, {6, {"6", "6.9", "7.8", "7.8"}},
        {7, {"7", "8.05", "9.1", "9.1"}}, {8, {"8", "9.2", "10.4", "10.4"}},
        {10, {"10", "11.5", "13", "13"}}, {20, {"20", "23", "26", "26"}},
        {0, {"0", "0", "0", "0"}},        {-2, {"-2", "-2.3", "-2.6", "-2.6"}},
    };
    // A decimal as whole hundredths, read digit by digit (no floating point).
    auto hundredths = [](const std::string& text) {
        bool negative = text[0] == '-';
        int64_t whole = 0, frac = 0, digits = 0;
        bool point = false;
        for (char c : text.substr(negative ? 1 : 0)) {
            if (c == '.') {
                point = true;
            } else if (point) {
                frac = frac * 10 + (c - '0');
                ++digits;
            } else {
                whole = whole * 10 + (c - '0');
            }
        }
        // A single decimal digit means tenths and has to be widened: "5.2" is 500 + 20 = 520,
        // while "8.05" is 800 + 5 = 805. "13" has no fraction and gives 1300. The sign goes on
        // last, so "-2.3" becomes -230.
        int64_t h = whole * 100 + (digits == 1 ? frac * 10 : frac);
        return negative ? -h : h;
    };
    for (const Row& r : rows) {
        for (int t = 0; t <= 3; ++t) {
            challenge::Scaled s = challenge::scale_for_tier(r.adjust, 10, t);
            int64_t m = hundredths(r.m[t]);
            // 10 to 19 cover every unit digit. 25 and 36 show that the tens digit, which picks the
            // shape, has no part in the strength.
            for (int code : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25, 36}) {
                int64_t product = int64_t(code % 10) * m;  // in hundredths
                // Integer division drops the fraction on either side of zero: code 15 at -2.3 is 5
                // x -230 = -1150 hundredths, hence -11 and not -12.
                int expected = int(product / 100);         // truncated towards zero
                EXPECT_EQ(challenge::block_strength(code, s.hundredths), expected)
                    << "code " << code << " x " << r.m[t] << " (adjust " << r.adjust << ", tier "
                    << t << ")";
            }
            EXPECT_FLOAT_EQ(s.multiplier, float(m) / 100.0f) << r.adjust << " tier " << t;
        }
    }

    // The design's worked example, and the products that lost a point in a float.
    struct Example {
        int code, adjust, tier, strength;
    };
    const Example examples[] = {
        {17, 5, 0, 35}, {17, 5, 1, 40}, {17, 5, 2, 45}, {17, 5, 3, 45},  // 40.25, 45.5
        {15, 2, 2, 13},                                                  // 5 x 2.6
        {15, 4, 1, 23},                                                  // 5 x 4.6
        {15, 4, 2, 26},                                                  // 5 x 5.2
        {19, 8, 2, 93},                                                  // 9 x 10.4 = 93.6
    };
    for (const Example& e : examples)
        EXPECT_EQ(challenge::block_strength(
                      e.code, challenge::scale_for_tier(e.adjust, 10, e.tier).hundredths),
                  e.strength)
            << e.code << " adjust " << e.adjust << " tier " << e.tier;

    // The base reward of 10 is multiplied by 1, 1.5, 2 and 2, factors separate from those of the
    // strength.
    const int rewards[] = {10, 15, 20, 20};
    for (int t = 0; t <= 3; ++t) EXPECT_EQ(challenge::scale_for_tier(5, 10, t).reward, rewards[t]);
    EXPECT_EQ(challenge::scale_for_tier(1, 25, 1).reward, 37);  // 37.5 truncated
    EXPECT_EQ(challenge::block_strength(30, 500), 0);           // breaks at the first hit
    // 9 x 2147483647 x 1.3 is far beyond an int, so the strength has to stop at the largest int.
    EXPECT_EQ(challenge::block_strength(19, challenge::scale_for_tier(2147483647, 0, 3).hundredths),
              2147483647);  // no overflow
}

TEST(LevelFile, ShippedLevelsAreWellFormed) {
    eng::FileService files;
    files.addSearchPath(VARNELLO_RESOURCE_DIR);
    for (int k = 0; k < 48; ++k) {
        auto text = files.readText(challenge::level_file_name(k));
        // Has to be an ASSERT, because the text is dereferenced below.
        ASSERT_TRUE(text) << k;
        int line = 0;
        challenge::split(*text, '\n', [&](const std::string& row) {
            // The raw text is split here instead of going through read_level, which would pad, cut
            // or zero a faulty row and so hide it.
            auto cells = challenge::split(row, ',');
            EXPECT_EQ(cells.size(), 7u) << "c" << k << " line " << line;
            for (const auto& cell : cells) {
                int v = challenge::read_cell(cell);
                // A written 0 is a deliberate gap. Any other number that makes an empty cell is a
                // mistyped code, for example 40.
                EXPECT_TRUE(v == 0 || challenge::cell_of(v) != challenge::Cell::Empty)
                    << "c" << k << " line " << line << " code " << v;
            }
            ++line;
        });
        // An empty file would run none of the checks above, so it has to fail here.
        EXPECT_GT(line, 0) << k;
    }
}
