// Challenge definitions and level files: the catalogue entry of one challenge, the level
// file's rows and cells, the tier scaling of strength and reward, and `split`.
//
// Level files are outside input. The reader is a pure function of the text: it never
// fails, never reads out of bounds, and reads anything it does not understand as an empty
// cell, so a broken file gives a smaller board and never a crash.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace challenge {

// --- split ------------------------------------------------------------------------------
// Pieces of text between delimiters, in order. An empty text gives no piece, a text that
// ends with the delimiter gives no empty last piece, two delimiters in a row give an empty
// piece between them.
void split(const std::string& text, char delimiter,
           const std::function<void(const std::string&)>& sink);
std::vector<std::string> split(const std::string& text, char delimiter);

// --- level files ------------------------------------------------------------------------
inline constexpr int kColumns = 7;
using Row = std::array<int, kColumns>;

// "challenges/c<k>.txt": k itself, not k + 1.
std::string level_file_name(int k);

// One cell as a decimal integer: leading blanks are skipped and reading stops at the first
// character that is not a digit (so "12\r" and " 12 " read 12). A leading '-' is honoured.
// Text with no digits reads 0; numbers beyond the int range saturate.
int read_cell(std::string_view cell);

// The rows of a level file's text, row 0 first (the lowest row). Safe readings of what the
// format leaves open: a UTF-8 byte-order mark is dropped; a row with fewer than seven
// cells has its missing cells empty, cells past the seventh are ignored; a blank line is a
// row of empty cells (so the rows above keep their height); invalid codes read as empty.
// At most kMaxRows rows are read (no shipped level comes near): the rest is cut with one
// log line, so a huge file cannot stall the game building thousands of blocks.
inline constexpr int kMaxRows = 200;
std::vector<Row> read_level(const std::string& text);
// The level of challenge k through the file service; a missing file gives no rows.
std::vector<Row> load_level(const eng::FileService& files, int k);

// What a cell value makes.
enum class Cell { Empty, Square, Hexagon, Circle, Cherry };
inline constexpr int kCherryCode = 99;
Cell cell_of(int value);  // 0 or less, 40 ... 98 and 100 or more: Empty
inline bool is_block(Cell c) {
    return c == Cell::Square || c == Cell::Hexagon || c == Cell::Circle;
}

// --- strength and reward ----------------------------------------------------------------
struct Scaled {
    float multiplier = 0;  // m, for the colour scale of the blocks
    // m in hundredths, exact: the tier factors are whole hundredths, so (v mod 10) x m
    // comes out exact where it is a whole number (5 x 2.6 is 13, not 12.9999).
    int64_t hundredths = 0;
    int reward = 0;
};
// Tier 1: m x 1.15 and reward x 1.5; tier 2 and 3: m x 1.3 and reward x 2; tier 0 (or
// anything below 1) leaves both. m is kept exact in hundredths and as a float; the reward
// is truncated towards zero.
Scaled scale_for_tier(int difficultyAdjust, int reward, int tier);
// (v mod 10) x m, truncated towards zero, from m in hundredths; clamped to int.
int block_strength(int value, int64_t hundredths);
// What the next win pays at tier t (the selection screen shows it): the same rule.
inline int next_reward(int reward, int tier) {
    return scale_for_tier(0, reward, tier).reward;
}

// --- catalogue entries ------------------------------------------------------------------
struct Definition {
    std::string desc;        // localisation key of the goal
    int difficulty = 0;      // 1 easy, 2 medium, 3 hard (colours only)
    int reward = 0;          // base reward in stars
    int challenge_type = 0;  // rules (1 ... 6)
    std::string challenge_type_text;
    int amount = 0;             // goal count of types 5 and 6
    int time = 0;               // countdown seconds of types 4 and 6
    int difficulty_adjust = 0;  // base strength multiplier
    int y_adjust = 0;           // rows the level starts lower
    int speed_adjust = 0;       // rows of 25 units every 3 s
    int ball_count = 0;         // as written; use starting_balls()
    int starting_balls() const { return ball_count == 0 ? 1 : ball_count; }
};
// Bounds applied where an entry is read (a value cut is logged): "ball_count" 0 ... 100,
// "y_adjust" -100 ... 100 rows, "speed_adjust" -100 ... 100. A "challenge_type" other than
// 1 ... 6 is kept (it has no goal) and logged.
inline constexpr int kMaxBallCount = 100;
inline constexpr int kMaxRowAdjust = 100;
Definition definition_from(const eng::Value& entry);
std::vector<Definition> definitions_from(const eng::Value& challengesArray);

}  // namespace challenge
