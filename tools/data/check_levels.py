#!/usr/bin/python3
"""Plays every challenge several times with the rough player of levelsim and prints, per
challenge, the share of attempts won at tier 0 and at the tier-2 strength (x1.3), the
mean winning time and the worst margin. Exit status 1 when a level is never won at
tier 0.

    tools/data/check_levels.py            # all challenges
    tools/data/check_levels.py 12 13      # only these
"""
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import challenges  # noqa: E402
import levelsim  # noqa: E402

SEEDS = 8


def play(job):
    k, ch, scale, seed = job
    return k, scale, levelsim.simulate(ch, ch["rows"], seed=seed, m_scale=scale)


def main(argv):
    chs = challenges.all_challenges()
    wanted = [int(a) for a in argv] or list(range(len(chs)))
    jobs = [(k, chs[k], scale, seed) for k in wanted for scale in (1.0, 1.3)
            for seed in range(SEEDS)]
    with multiprocessing.Pool() as pool:
        results = pool.map(play, jobs)
    failed = False
    for k in wanted:
        ch = chs[k]
        line = "c%-2d t%d d%d m%-2d b%-2d ya%d s%d" % (k, ch["type"], ch["difficulty"], ch["m"],
                                                     ch["balls"], ch["y_adjust"], ch["speed"])
        for scale in (1.0, 1.3):
            rs = [r for kk, sc, r in results if kk == k and sc == scale]
            wins = [r for r in rs if r[0]]
            mean_t = sum(r[1] for r in wins) / len(wins) if wins else 0
            worst = min((r[3] for r in wins), default=0)
            line += " | x%.1f won %d/%d t=%5.1f margin=%5.1f" % (scale, len(wins), len(rs),
                                                               mean_t, worst)
            if scale == 1.0 and not wins:
                failed = True
                line += " (%s)" % rs[0][2]
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
