// What a ball does to what it touches, and the special balls of the cannon power-up.
#include "endless/phy_game_layer.h"
#include "platform/action.h"

namespace act = eng::act;

void PhyGameLayer::fire_special_ball() {
    addChild(play::fire_special_ball(launcher()), 80);
}

bool PhyGameLayer::on_contact_begin(eng::PhysicsContact& contact) {
    if (state_ == RunState::GameOver || state_ == RunState::HandedOver) return true;
    play::ContactRoute route = play::route_contact(contact);
    switch (route.route) {
        case play::Route::Bounce:
            return true;
        case play::Route::CannonBase: {
            eng::Node& ball = *route.ball;
            if (ball.tag() != play::kTagSpecialBall) {
                // In double precision a ball at 0.2f reads above 0.2; one already at its
                // size gets no action (nothing to repair, and nothing to allocate).
                double scale = ball.scaleX();
                const bool big = power_ups_.ball_on();
                if (!big && scale > 0.2 && ball.scaleX() != 0.2f)
                    ball.runAction(act::scaleTo(0.2f, 0.2f));
                else if (big && scale < 0.3)
                    ball.runAction(act::scaleTo(0.2f, 0.3f));
            }
            return play::cannon_base_rule(launcher(), ball);
        }
        case play::Route::Floor:
            return play::floor_rule(*route.ball, route.otherTag);
        case play::Route::PickUp: {
            // The item stays and the ball passes through while its power-up runs.
            const int kind = route.other->tag() - 10;
            if (kind >= 1 && kind <= 3 && !power_ups_.active(kind))
                power_ups_.pick_up(kind, *route.other);
            return false;
        }
        case play::Route::Block:
            if (!board_.hit(*route.ball, *route.other, setup_.power)) return false;
            hud_.show_score(board_.score());
            return true;
    }
    return true;
}
