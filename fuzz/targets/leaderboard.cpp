// The local leaderboard file: any bytes as the file beside the profile. Reading a board
// never crashes and gives scores best first; a score submitted is then on the board.
#include "app/desktop/leaderboard.h"

#include <filesystem>
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/harness.h"

VARNELLO_FUZZ_TARGET(leaderboard) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(fuzz::scratchDir()) / "board";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    fuzz::writeScratch("board/profile.leaderboard.sqlite", data, size);
    host::LocalLeaderboard board((dir / "profile.leaderboard.sqlite").string());
    auto check = [&] {
        auto top = board.top("TopScore", 10);
        fuzz::require(top.size() <= 10);
        for (size_t i = 1; i < top.size(); ++i) fuzz::require(top[i - 1].score >= top[i].score);
        (void)host::formatLeaderboard("TopScore", top);
        return top;
    };
    check();
    if (board.submit("TopScore", 1L << 40, 1798761600)) {
        auto top = check();
        fuzz::require(!top.empty() && top.front().score >= 1L << 40);
    }
    return 0;
}
