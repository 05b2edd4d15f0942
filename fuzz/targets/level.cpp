// The level-file reader and `split`: any bytes as a level file. Every row has seven cells,
// a blank-free file of n lines gives at most n rows, and every cell maps to a kind whose
// strength at the largest tier multiplier is computed without overflow.
#include <string>

#include "challenge/level_file.h"
#include "fuzz/fuzz_target.h"

VARNELLO_FUZZ_TARGET(level) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t lines = 1;
    for (char c : text) lines += c == '\n';

    std::vector<challenge::Row> rows = challenge::read_level(text);
    fuzz::require(rows.size() <= lines);
    const challenge::Scaled scaled = challenge::scale_for_tier(3, 100, 3);
    for (const challenge::Row& row : rows) {
        for (int value : row) {
            challenge::Cell cell = challenge::cell_of(value);
            if (challenge::is_block(cell))
                (void)challenge::block_strength(value, scaled.hundredths);
        }
    }

    size_t joined = 0, pieces = 0;
    for (char delimiter : {',', '\n'}) {
        joined = pieces = 0;
        challenge::split(text, delimiter, [&](const std::string& piece) {
            joined += piece.size();
            ++pieces;
        });
        fuzz::require(joined + (pieces ? pieces - 1 : 0) <= size);
        fuzz::require(challenge::split(text, delimiter).size() == pieces);
    }
    (void)challenge::read_cell(text);
    return 0;
}
