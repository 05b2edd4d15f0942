/*
 * Reads the challenge data: board files become rows of cell codes, and catalogue entries become
 * checked definitions. load_level() fetches the text and read_level() cuts it with split(),
 * passing each piece through read_cell() and cell_of(). Bad input is cut, zeroed or clamped rather
 * than rejected. scale_for_tier() and block_strength() then work out how strong a block is at a
 * given tier. The only state kept between calls is the set of faults already logged, guarded by a
 * mutex.
 */
#include "challenge/level_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/log.h"

namespace challenge {

// Empty pieces between delimiters are passed on, but a delimiter at the very end adds none:
// "a,,b," gives "a", "" and "b", and an empty text gives nothing. A final newline in a level file
// therefore makes no extra row.
void split(const std::string& text, char delimiter,
           const std::function<void(const std::string&)>& sink) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            sink(text.substr(start));
            return;
        }
        sink(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string> split(const std::string& text, char delimiter) {
    std::vector<std::string> out;
    split(text, delimiter, [&out](const std::string& piece) { out.push_back(piece); });
    return out;
}

std::string level_file_name(int k) {
    char name[48];
    std::snprintf(name, sizeof name, "%sc%d.txt", "challenges/", k);
    return name;
}

// Reads leading blanks, an optional sign and digits, and stops at the first other character, so
// "12\r" gives 12 and an empty or wordy cell gives 0. Values too large for an int end at INT_MAX
// or INT_MIN.
int read_cell(std::string_view cell) {
    std::size_t i = 0;
    while (i < cell.size() && (cell[i] == ' ' || cell[i] == '\t')) ++i;
    bool negative = false;
    if (i < cell.size() && (cell[i] == '-' || cell[i] == '+')) negative = cell[i++] == '-';
    long long v = 0;
    for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i) {
        v = v * 10 + (cell[i] - '0');
        if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;  // saturate, keep going
    }
    if (negative) return v > INT_MAX ? INT_MIN : static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The limits are tested in rising order, so each line needs only its upper end: 1 to 19 is a
// square, 20 to 29 a hexagon, 30 to 39 a circle.
Cell cell_of(int v) {
    if (v <= 0) return Cell::Empty;
    if (v <= 19) return Cell::Square;
    if (v <= 29) return Cell::Hexagon;
    if (v <= 39) return Cell::Circle;
    if (v == kCherryCode) return Cell::Cherry;
    return Cell::Empty;
}

std::vector<Row> read_level(const std::string& raw) {
    std::string_view text(raw);
    // A UTF-8 byte order mark would otherwise stand before the first number and make read_cell()
    // return 0 for it.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<Row> rows;
    size_t lines = 0;
    split(std::string(text), '\n', [&rows, &lines](const std::string& line) {
        // Surplus lines are counted but not stored, so the log can tell the full number.
        if (++lines > static_cast<size_t>(kMaxRows)) return;
        // Starts as all zeros, so a short line is filled up with empty cells; cells past the last
        // column are dropped.
        Row row{};
        int c = 0;
        split(line, ',', [&](const std::string& cell) {
            if (c >= kColumns) return;
            int v = read_cell(cell);
            row[c++] = cell_of(v) == Cell::Empty ? 0 : v;
        });
        rows.push_back(row);
    });
    if (lines > static_cast<size_t>(kMaxRows))
        eng::logLine("level file: %zu rows, more than %d; the rows above are cut", lines, kMaxRows);
    return rows;
}

// The result is empty when the file cannot be read. A file whose cells all come out as 0 is
// logged, and its rows are returned as read.
std::vector<Row> load_level(const eng::FileService& files, int k) {
    std::string why;
    auto text = files.readText(level_file_name(k), &why);
    if (!text) {
        eng::logLine("level file %s is %s: the board has no rows", level_file_name(k).c_str(),
                     why == "missing" ? "missing" : ("unreadable (" + why + ")").c_str());
        return {};
    }
    std::vector<Row> rows = read_level(*text);
    bool anything = false;
    for (const Row& r : rows)
        for (int v : r) anything = anything || v != 0;
    if (!anything)
        eng::logLine("level file %s holds no block or cherry: the board has no rows",
                     level_file_name(k).c_str());
    return rows;
}

// Tier 0 keeps the base values, tier 1 adds 15 percent difficulty and half the reward, and tier 2
// and above add 30 percent and double it. An adjust of 2 with reward 50 gives 230 hundredths and
// 75 at tier 1, then 260 and 100. Fractions of a reward are cut: 25 becomes 37 at tier 1.
Scaled scale_for_tier(int difficultyAdjust, int reward, int tier) {
    Scaled s{static_cast<float>(difficultyAdjust), int64_t(difficultyAdjust) * 100, reward};
    if (tier == 1) {
        s.multiplier = static_cast<float>(static_cast<double>(s.multiplier) * 1.15);
        s.hundredths = int64_t(difficultyAdjust) * 115;
        s.reward = static_cast<int>(reward * 1.5);
    } else if (tier >= 2) {
        s.multiplier = static_cast<float>(static_cast<double>(s.multiplier) * 1.3);
        s.hundredths = int64_t(difficultyAdjust) * 130;
        s.reward = static_cast<int>(reward * 2.0);
    }
    return s;
}

// The last digit of the cell code is the base strength, so 15 at 230 hundredths gives 5 * 230 /
// 100 = 11, with the fraction cut.
int block_strength(int value, int64_t hundredths) {
    // Whole numbers all the way: a float m (2.6f is 2.5999999) would lose a point
    // wherever the product is whole.
    int64_t v = int64_t(value % 10) * hundredths / 100;
    // A catalogue with an absurd multiplier must not overflow the conversion.
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

Definition definition_from(const eng::Value& e) {
    Definition d;
    d.desc = e["desc"].asString();
    d.difficulty = e["difficulty"].asInt();
    d.reward = e["reward"].asInt();
    d.challenge_type = e["challenge_type"].asInt();
    d.challenge_type_text = e["challenge_type"].asString();
    d.amount = e["amount"].asInt();
    d.time = e["time"].asInt();
    d.difficulty_adjust = e["difficulty_adjust"].asInt();
    d.y_adjust = e["y_adjust"].asInt();
    d.speed_adjust = e["speed_adjust"].asInt();
    d.ball_count = e["ball_count"].asInt();
    // Every screen that shows a challenge reads its entry again: each fault is told once.
    static std::mutex saidMutex;
    // The key joins description, field and value, so the same entry with a different bad value is
    // reported again. The lock covers only the insertion, not the logging.
    static std::set<std::string> said;
    auto first = [&d](const char* key, int v) {
        std::lock_guard<std::mutex> lock(saidMutex);
        return said.insert(d.desc + '\n' + key + '\n' + std::to_string(v)).second;
    };
    auto bound = [&](int& v, int lo, int hi, const char* key) {
        if (v >= lo && v <= hi) return;
        int cut = v < lo ? lo : hi;
        if (first(key, v))
            eng::logLine("challenge \"%s\": %s %d lies outside %d ... %d; using %d", d.desc.c_str(),
                         key, v, lo, hi, cut);
        v = cut;
    };
    bound(d.ball_count, 0, kMaxBallCount, "ball_count");
    bound(d.y_adjust, -kMaxRowAdjust, kMaxRowAdjust, "y_adjust");
    bound(d.speed_adjust, -kMaxRowAdjust, kMaxRowAdjust, "speed_adjust");
    // The range test comes first so that good values never enter the set. An unknown type is kept
    // as read, not clamped.
    if ((d.challenge_type < 1 || d.challenge_type > 6) && first("challenge_type", d.challenge_type))
        eng::logLine(
            "challenge \"%s\": challenge_type %d is not 1 ... 6; it has no goal, "
            "only the bottom line ends it",
            d.desc.c_str(), d.challenge_type);
    return d;
}

// Keeps the order of the array, so a definition's index is its position in the catalogue.
std::vector<Definition> definitions_from(const eng::Value& array) {
    std::vector<Definition> out;
    for (const auto& e : array.asVector()) out.push_back(definition_from(e));
    return out;
}

}  // namespace challenge
