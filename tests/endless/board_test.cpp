// The board: first rows, budgets, bosses, shapes, the room test, colours and number text.
#include <gtest/gtest.h>

#include "endless/phy_game_layer.h"
#include "game_fixture.h"
#include "play/play_rules.h"

using endless_test::Game;
using Block = Board::Block;

namespace {

// Lowers the board far enough that every call of the generator finds room.
void make_room(PhyGameLayer& l) {
    // A move still running would set the position again on a later frame, so actions stop first.
    // The generator refuses a row when the newest one is too high; 100000 units down, even 300
    // rows of 25 (7500) stay far below that limit.
    l.board().container()->stopAllActions();
    l.board().container()->setPosition(l.setup().center.x, l.setup().center.y - 100000);
}

// Counts ordinary blocks still standing in a cell. Broken records, power-ups and bosses are left
// out, so a cell fully covered by a boss gives 0.
int live_in_cell(const PhyGameLayer& l, int column, int row) {
    int n = 0;
    for (const Block& b : l.board().blocks())
        if (b.kind != play::kKindGone && b.kind != play::kKindPowerUp && b.boss == 0 &&
            b.column == column && b.row == row)
            ++n;
    return n;
}

}  // namespace

TEST(Board, FirstTwoRowsAreFullSquaresOfTwoAndFour) {
    Game g;
    auto& l = *g.layer;
    EXPECT_NEAR(l.setup().base_strength, 8.338f, 0.001f);
    EXPECT_EQ(l.board().ball_count(), 4);
    EXPECT_EQ(l.board().row_counter(), 5);
    ASSERT_GE(l.board().blocks().size(), 14u);
    for (int i = 0; i < 14; ++i) {
        const Block& b = l.board().blocks()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.kind, play::kKindSquare);
        EXPECT_EQ(b.row, i / 7);
        EXPECT_EQ(b.column, i % 7);
        EXPECT_EQ(b.hits, i < 7 ? 2 : 4);
        EXPECT_EQ(b.stars, 0);
        // The tag is 100 plus the record's index, clear of the power-up discs' tags, which are 10
        // plus their kind. It ties a sprite to its record, so records must keep their places.
        EXPECT_EQ(b.sprite->tag(), 100 + i);
        EXPECT_FLOAT_EQ(b.x, 25.0f * (i % 7) - 75);
        EXPECT_FLOAT_EQ(b.y, 92 + 25.0f * (i / 7));
        EXPECT_EQ(b.label->string(), i < 7 ? "2" : "4");
        EXPECT_EQ(b.sprite->opacity(), 0) << "the home screen shows no blocks";
    }
}

TEST(Board, LaterRowsDrawFromTheirBudget) {
    Game g;
    auto& l = *g.layer;
    // Rows 2 ... 4: the budget is at least 35, so no cell exceeds ceil(35 * (c+1)/7 + 1).
    for (const Block& b : l.board().blocks()) {
        if (b.row < 2 || b.kind == play::kKindGone) continue;
        // In the last column the share is 7 / 7, so the limit is 35 + 1 = 36; columns to its left
        // have less.
        float m = ceilf(35.0f * ((b.column + 1) / 7.0f) + 1);
        EXPECT_GE(b.hits, 1);
        EXPECT_LE(b.hits, static_cast<int>(m));
    }
}

TEST(Board, BossFillsTwoByTwoWithDoubleStrengthAndThreeStars) {
    Game g;
    auto& l = *g.layer;
    make_room(l);
    // Difficulty and row number are set by hand, so the boss row is the second one generated and
    // its strength is a fixed number.
    l.run_clock_for_test().set_difficulty(12.3f);
    l.board_for_test().set_next_row(9);
    l.board_for_test().generate_row();  // row 9
    l.board_for_test().generate_row();  // row 10: the boss row
    // The pointer goes into the records' own storage, so it is taken after the last generate_row,
    // which could move them.
    const Block* boss = nullptr;
    for (const Block& b : l.board().blocks())
        if (b.boss == 1) boss = &b;
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->hits, 98);
    EXPECT_EQ(boss->stars, 3);
    EXPECT_EQ(boss->row, 10);
    // The boss's column is the right one of its two, so 2 to 5 keeps it off the outer columns 0
    // and 6.
    EXPECT_GE(boss->column, 2);
    EXPECT_LE(boss->column, 5);
    EXPECT_NE(boss->kind, play::kKindTriangle);
    // The centre lies between columns c - 1 and c: for c = 3 their centres are -25 and 0, and 75 -
    // 87.5 = -12.5. In height it is 329.5, between row 9 at 317 and row 10 at 342.
    EXPECT_FLOAT_EQ(boss->x, 25.0f * boss->column - 87.5f);
    EXPECT_FLOAT_EQ(boss->y, 92 + 250 - 12.5f);
    EXPECT_EQ(boss->label->string(), "98");
    int index = static_cast<int>(boss - l.board().blocks().data());
    EXPECT_EQ(boss->sprite->tag(), 100 + index);
    int c = boss->column;
    EXPECT_EQ(live_in_cell(l, c - 1, 9), 0);
    EXPECT_EQ(live_in_cell(l, c, 9), 0);
    EXPECT_EQ(live_in_cell(l, c - 1, 10), 0);
    EXPECT_EQ(live_in_cell(l, c, 10), 0);
    for (const Block& b : l.board().blocks())
        if (b.kind == play::kKindGone && b.row >= 9) {
            EXPECT_EQ(b.stars, 0) << "a covered star is lost, not paid";
            // The sprite leaves the tree but the record stays, marked gone, so the indices in the
            // other sprites' tags remain right.
            EXPECT_FALSE(b.sprite->parent());
        }
}

TEST(Board, TrianglesOnlyAboveTwentyBallsAndPastRowFive) {
    for (int balls : {20, 21}) {
        Game g;
        auto& l = *g.layer;
        make_room(l);
        l.board_for_test().set_tally(0, 0, balls);
        int triangles = 0, blocks = 0;
        for (int i = 0; i < 300; ++i) l.board_for_test().generate_row();
        for (const Block& b : l.board().blocks()) {
            // Rows up to 5 have no triangles at either ball count, so counting them would dilute
            // the share measured below.
            if (b.boss || b.kind == play::kKindPowerUp || b.row <= 5) continue;
            ++blocks;
            if (b.kind == play::kKindTriangle) ++triangles;
        }
        SCOPED_TRACE(balls);
        if (balls == 20) {
            EXPECT_EQ(triangles, 0);
        } else {
            // The share may lie between 5 and 15 per cent, since random rows vary: of 1200 blocks,
            // 61 to 179 triangles would pass.
            EXPECT_GT(triangles, blocks * 5 / 100);
            EXPECT_LT(triangles, blocks * 15 / 100);
        }
    }
}

// A star or a boss moves the number off the star: it keeps the style's colour, white on the
// dark inside of the outlined (2, 3) and glowing (5) styles, black on solid shapes.
TEST(Board, NumbersBesideAStarKeepTheStylesColour) {
    struct Case {
        int theme, deco;
        eng::Color3 number;
    } cases[] = {{1, 0, {0, 0, 0}},
                 {2, 3, {255, 255, 255}},
                 {6, 5, {255, 255, 255}},
                 {7, 2, {255, 255, 255}},
                 {4, 1, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deco);
        Game g({{"selected_theme", c.theme}});
        auto& l = *g.layer;
        ASSERT_EQ(l.setup().deco, c.deco);
        make_room(l);
        for (int i = 0; i < 40; ++i) l.board_for_test().generate_row();
        int starred = 0, bosses = 0;
        for (const Block& b : l.board().blocks()) {
            if (!b.label || !b.star) continue;
            (b.boss ? bosses : starred)++;
            EXPECT_EQ(b.label->color(), c.number) << "row " << b.row;
        }
        EXPECT_GT(starred, 0);
        EXPECT_GT(bosses, 0);
    }
}

// A triangle's number stays in the triangle's wide part: "21k" shrinks to 11 units, not
// below 60 % of its size; other blocks keep theirs.
TEST(Board, ATrianglesNumberFitsItsTriangle) {
    Game g;
    auto& l = *g.layer;
    make_room(l);
    l.board_for_test().set_tally(0, 0, 21);
    for (int i = 0; i < 100; ++i) l.board_for_test().generate_row();
    int triangles = 0;
    for (const Block& b : l.board().blocks()) {
        if (b.kind != play::kKindTriangle || !b.label) continue;
        ++triangles;
        b.label->setString("21k");
        EXPECT_LE(b.label->textSize().width * b.label->scaleX(), 11.01f);
        EXPECT_GE(b.label->fitScale(), eng::Label::kMinFit - 1e-3f);
        // Below 1 proves that the text was shrunk; a number that fitted anyway would pass the two
        // checks above.
        EXPECT_LT(b.label->fitScale(), 1.0f);
    }
    EXPECT_GT(triangles, 0);
}

TEST(Board, PowerUpRowsShareTheirCellWithAHiddenSquare) {
    Game g;
    auto& l = *g.layer;
    make_room(l);
    l.board_for_test().set_next_row(14);
    l.board_for_test().generate_row();
    int items = 0;
    for (size_t i = 0; i < l.board().blocks().size(); ++i) {
        const Block& b = l.board().blocks()[i];
        if (b.kind != play::kKindPowerUp) continue;
        ++items;
        EXPECT_GE(b.powerup_kind, 1);
        EXPECT_LE(b.powerup_kind, 2) << "no time power-up before the first pick-up";
        EXPECT_EQ(b.sprite->tag(), 10 + b.powerup_kind);
        // The square's record directly follows its power-up's, so i + 1 must exist before it is
        // read.
        ASSERT_LT(i + 1, l.board().blocks().size());
        const Block& cell = l.board().blocks()[i + 1];
        EXPECT_EQ(cell.kind, play::kKindSquare);
        EXPECT_EQ(cell.column, b.column);
        EXPECT_EQ(cell.label->opacity(), 0);
        EXPECT_EQ(cell.stars, 0);
    }
    EXPECT_EQ(items, 1);
}

TEST(Board, NoRowWhileTheNewestRowIsAboveTheField) {
    Game g;
    auto& l = *g.layer;
    // Rows 0 ... 4 sit at cy + 92 ... cy + 192; one more row would start at cy + 217.
    l.board_for_test().generate_row();
    // Row 4 at cy + 192 is still under the limit of cy + 200, so this call adds row 5 at cy + 217.
    // That one is over it, and the next call adds nothing.
    EXPECT_EQ(l.board().row_counter(), 6);
    size_t n = l.board().blocks().size();
    l.board_for_test().generate_row();
    EXPECT_EQ(l.board().row_counter(), 6) << "the newest row is above cy + 200";
    EXPECT_EQ(l.board().blocks().size(), n);
    // Broken blocks are not looked at: with the newest row gone, there is room again.
    for (Block& b : l.board_for_test().records_for_test())
        if (b.row == 5) b.kind = play::kKindGone;
    l.board_for_test().generate_row();
    EXPECT_EQ(l.board().row_counter(), 7);
}

TEST(Board, SameSeedSameBoard) {
    Game a({}, 99), b({}, 99);
    ASSERT_EQ(a.layer->board().blocks().size(), b.layer->board().blocks().size());
    for (size_t i = 0; i < a.layer->board().blocks().size(); ++i) {
        EXPECT_EQ(a.layer->board().blocks()[i].hits, b.layer->board().blocks()[i].hits);
        EXPECT_EQ(a.layer->board().blocks()[i].kind, b.layer->board().blocks()[i].kind);
    }
}

// Triangles shorten from 1000 and other blocks from 10000, so 1500 is 1k on one and 1500 on the
// other. The fraction is cut, not rounded: 999999 is 999k and 2500000 is 2m.
TEST(NumberText, ThousandsAndMillions) {
    struct Case {
        int n;
        bool triangle;
        const char* text;
    } cases[] = {
        {12000, false, "12k"},   {1500, true, "1k"},    {1500, false, "1500"},
        {2500000, false, "2m"},  {999, true, "999"},    {9999, false, "9999"},
        {10000, false, "10k"},   {1000000, true, "1m"}, {999999, true, "999k"},
        {999999, false, "999k"}, {2500000, true, "2m"}, {0, false, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(play::number_text(c.n, c.triangle), c.text) << c.n;
}

TEST(BlockColor, RampAndThemeSteps) {
    // q is the number in tenths of the second argument: 20 of 100 gives 2. One channel changes by
    // half of 225 per step, cut to 112, so blue goes from 225 at q = 1 to 112 at q = 2.
    play::Palette ramp;
    struct Case {
        int number;
        eng::Color3 color;
    } rampCases[] = {
        {10, {0, 225, 225}},  // q = 1: cyan
        {20, {0, 225, 112}},  // q = 2
        {40, {112, 225, 0}},  // q = 4
        {60, {225, 112, 0}},  // q = 6
        {80, {225, 0, 0}},    // q = 8: red
    };
    for (const Case& c : rampCases)
        EXPECT_EQ(play::block_color(c.number, 100, ramp), c.color) << c.number;

    play::Palette theme;
    theme.themeIndex = 2;
    // The red channel holds the colour's place plus one, so the result tells which entry was
    // picked. 10 still takes the first and 11 the second: a step's upper end belongs to that step.
    for (int i = 0; i < 6; ++i) theme.colors[i] = {static_cast<uint8_t>(i + 1), 0, 0};
    struct ThemeCase {
        int number;
        int color;
    } themeCases[] = {{10, 1}, {11, 2}, {15, 2}, {30, 3}, {40, 4}, {50, 5}, {70, 6}};
    for (const ThemeCase& c : themeCases)
        EXPECT_EQ(play::block_color(c.number, 100, theme).r, c.color) << c.number;
}
