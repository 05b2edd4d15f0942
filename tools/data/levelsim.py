"""A rough play-through of a challenge level, used to check that each shipped level can
be won and to order them by difficulty.

It models what decides a level: ball count, one damage per hit (two for the yellow
balls of the cannon challenge), the 300 units/s launch speed, gravity, the descent pace
and the countdown. The "player" is deliberately plain: it aims at the lowest block (or
cherry) with a little jitter, so a level this player wins is comfortably winnable by a
person, who banks shots and aims behind the rows.
"""
import math
import random

BALL_R = 4.0
SPEED = 300.0
GRAVITY = -50.0
DT = 1.0 / 180.0
WALL_X = 90.0
CEILING_Y = 130.0
FLOOR_Y = -120.0
LOSE_Y = -88.0
HALF = 12.0          # half side of a square block (32 x 0.75)
CIRCLE_R = 12.0
HEX_R = 11.5         # a spinning hexagon, taken as a disc
CHERRY_R = 9.6
MUZZLE = 19.5


class Block:
    __slots__ = ("col", "row", "kind", "hits", "alive", "x", "y")

    def __init__(self, col, row, kind, hits, x, y):
        self.col, self.row, self.kind, self.hits = col, row, kind, hits
        self.alive, self.x, self.y = True, x, y


class Ball:
    __slots__ = ("x", "y", "vx", "vy", "special", "touching", "wait")

    def __init__(self, x, y, vx, vy, special=False):
        self.x, self.y, self.vx, self.vy = x, y, vx, vy
        self.special = special
        self.touching = set()
        self.wait = 0.0      # > 0 while dropping from a broken circle


def build(rows, m, y_adjust):
    """rows: lists of 7 ints, row 0 first (lowest). Returns the block list and a grid."""
    blocks, grid = [], {}
    for r, cells in enumerate(rows):
        for c, v in enumerate(cells):
            if v <= 0:
                continue
            x = 25 * c - 75
            y = 25 * r - 25 * y_adjust + 142
            if v == 99:
                b = Block(c, r, 5, 0, x, y)
            else:
                kind = 1 if v < 20 else (4 if v < 30 else 2)
                b = Block(c, r, kind, int((v % 10) * m), x, y)
            blocks.append(b)
            grid[(c, r)] = b
    return blocks, grid


def aim_angle(target_x, target_y):
    dx, dy = target_x, target_y - FLOOR_Y
    a = math.degrees(math.atan2(dx, max(dy, 1.0)))
    return max(-75.0, min(75.0, a))


def fire(angle):
    a = math.radians(angle)
    s, c = math.sin(a), math.cos(a)
    return (MUZZLE * s, FLOOR_Y + MUZZLE * c, SPEED * s, SPEED * c)


def collide_block(ball, b, ox, oy):
    """Reflect the ball off block b (container offset ox, oy). Returns True on contact."""
    bx, by = b.x + ox, b.y + oy
    if b.kind == 1:
        px = min(max(ball.x, bx - HALF), bx + HALF)
        py = min(max(ball.y, by - HALF), by + HALF)
        dx, dy = ball.x - px, ball.y - py
        d2 = dx * dx + dy * dy
        if d2 >= BALL_R * BALL_R:
            return False
        if d2 < 1e-9:      # centre inside: push out along the shallow axis
            ex, ey = ball.x - bx, ball.y - by
            if abs(ex) > abs(ey):
                dx, dy = (1.0 if ex > 0 else -1.0), 0.0
            else:
                dx, dy = 0.0, (1.0 if ey > 0 else -1.0)
            d = 1.0
        else:
            d = math.sqrt(d2)
        nx, ny = dx / d, dy / d
        depth = BALL_R - d if d2 >= 1e-9 else BALL_R
    else:
        rad = CHERRY_R if b.kind == 5 else (HEX_R if b.kind == 4 else CIRCLE_R)
        dx, dy = ball.x - bx, ball.y - by
        d2 = dx * dx + dy * dy
        lim = rad + BALL_R
        if d2 >= lim * lim:
            return False
        if b.kind == 5:
            return True
        d = math.sqrt(d2) or 1e-6
        nx, ny = dx / d, dy / d
        depth = lim - d
    vn = ball.vx * nx + ball.vy * ny
    if vn < 0:
        ball.vx -= 2 * vn * nx
        ball.vy -= 2 * vn * ny
    ball.x += nx * depth
    ball.y += ny * depth
    return True


def simulate(ch, rows, seed=1, m_scale=1.0, max_time=240.0):
    """Plays one attempt. ch: dict with type, amount, time, m, y_adjust, speed, balls.
    Returns (won, seconds, detail, margin): margin is the time left on the clock for the
    timed types, else the closest the lowest block came to the bottom line, in units."""
    rnd = random.Random(seed)
    ctype = ch["type"]
    m = ch["m"] * m_scale
    blocks, grid = build(rows, m, ch["y_adjust"])
    left = sum(1 for b in blocks if b.kind != 5)
    broken = cherries = 0
    nballs = max(1, ch["balls"])
    balls = []
    shown = min(nballs, 18)
    for j in range(nballs):
        if j < 18:
            x = 5 - shown * 5 + 10 * j
            y = -60.0
        else:
            x = 5 - (nballs - 18) * 5 + 10 * (j - 18)
            y = -70.0
        th = math.radians(rnd.randrange(150) + 105)
        t = math.tan(th)
        d = 0.5 / math.sqrt(1 + t * t)
        balls.append(Ball(x, y, 600 * t * d, -600 * d))
    limit = ch["time"] if ctype in (4, 6) else max_time
    t = 0.0
    angle = 0.0
    next_aim = 0.0
    next_special = 0.0
    next_check = 0.5
    jitter = 0.0
    speed = ch["speed"]
    max_row = len(rows)
    clearance = 1e9
    while t < limit:
        oy = -25.0 * speed * (t / 3.0)
        if t >= next_aim:
            next_aim = t + 0.25
            angle = choose_aim(blocks, ctype, oy, rnd)
            jitter = rnd.uniform(-9, 9)
        if ctype == 3 and t >= next_special:
            next_special += 0.1
            x, y, vx, vy = fire(angle + jitter)
            balls.append(Ball(x, y, vx, vy, special=True))
        survivors = []
        for ball in balls:
            if ball.wait > 0:
                ball.wait -= DT
                survivors.append(ball)
                continue
            ball.vy += GRAVITY * DT
            ball.x += ball.vx * DT
            ball.y += ball.vy * DT
            if ball.x - BALL_R < -WALL_X and ball.vx < 0:
                ball.vx = -ball.vx
            elif ball.x + BALL_R > WALL_X and ball.vx > 0:
                ball.vx = -ball.vx
            if ball.y + BALL_R > CEILING_Y and ball.vy > 0:
                ball.vy = -ball.vy
            if ball.y - BALL_R < FLOOR_Y and ball.vy < 0:
                if ball.special:
                    continue
                x, y, vx, vy = fire(angle + rnd.uniform(-4, 4) + jitter)
                ball.x, ball.y, ball.vx, ball.vy = x, y, vx, vy
                ball.touching.clear()
                survivors.append(ball)
                continue
            # blocks near the ball
            cy_row = (ball.y - oy - 142 + 25 * ch["y_adjust"]) / 25.0
            cx_col = (ball.x + 75) / 25.0
            r0, c0 = int(math.floor(cy_row)), int(math.floor(cx_col))
            now = set()
            for r in (r0, r0 + 1):
                if r < 0 or r >= max_row:
                    continue
                for c in (c0, c0 + 1):
                    b = grid.get((c, r))
                    if b is None or not b.alive:
                        continue
                    if not collide_block(ball, b, 0.0, oy):
                        continue
                    now.add(id(b))
                    if id(b) in ball.touching:
                        continue
                    if b.kind == 5:
                        b.alive = False
                        if ctype == 6:
                            cherries += 1
                            if cherries >= ch["amount"]:
                                return True, t, "cherries", margin(ctype, limit, t, clearance)
                        continue
                    dmg = 2 if ball.special else 1
                    if b.hits > dmg:
                        b.hits -= dmg
                        continue
                    b.alive = False
                    broken += 1
                    if ctype in (1, 2, 3, 4):
                        left -= 1
                        if left <= 0:
                            return True, t, "cleared", margin(ctype, limit, t, clearance)
                    elif ctype == 5 and broken >= ch["amount"]:
                        return True, t, "amount", margin(ctype, limit, t, clearance)
                    if b.kind == 2:
                        nb = Ball(b.x, b.y + oy - 12, 0.0, 0.0)
                        nb.wait = 0.6
                        survivors.append(nb)
            ball.touching = now
            survivors.append(ball)
        balls = survivors
        if t >= next_check:
            next_check += 0.5
            if ctype not in (4, 6):
                low = next((b for b in blocks if b.alive and b.kind != 5), None)
                if low is not None:
                    clearance = min(clearance, low.y + oy - LOSE_Y)
                    if low.y + oy < LOSE_Y:
                        return False, t, "reached bottom (broken %d, left %d)" % (broken, left), 0.0
        t += DT
    return False, t, "time up (broken %d, left %d, cherries %d)" % (broken, left, cherries), 0.0


def margin(ctype, limit, t, clearance):
    return limit - t if ctype in (4, 6) else clearance


def choose_aim(blocks, ctype, oy, rnd):
    """Mostly the lowest target; now and then one of the next few, as a player sweeps."""
    cands = []
    for b in blocks:
        if not b.alive:
            continue
        if ctype == 6 and b.kind != 5:
            continue
        if ctype != 6 and b.kind == 5:
            continue
        y = b.y + oy
        if y > CEILING_Y - 4 or y < FLOOR_Y + 10:
            continue
        cands.append(((b.row, abs(b.x)), b.x, y))
    if not cands:
        return rnd.uniform(-30, 30)
    cands.sort()
    pick = cands[0] if rnd.random() < 0.6 else rnd.choice(cands[:6])
    return aim_angle(pick[1], pick[2])
