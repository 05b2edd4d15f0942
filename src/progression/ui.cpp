/*
 * Puts nodes on the progression screens, shows their short messages and swaps a finished screen
 * for a new game layer. The functions keep no state of their own; what they change belongs to the
 * nodes and the message slot passed in.
 */
#include "progression/ui.h"

#include "platform/action.h"
#include "shell/language_manager.h"
#include "shell/screen_helpers.h"
#include "shell/screens.h"

namespace progression {

void put(eng::Node& parent, const eng::NodePtr& node, eng::Vec2 at, int z, float sx, float sy) {
    node->setPosition(at);
    node->setScale(sx, sy);
    parent.addChild(node, z);
}

std::shared_ptr<eng::Label> showMessage(screen::MessageSlot& slot, eng::Node& parent,
                                        const std::string& text, eng::Vec2 at, int z) {
    return slot.show(parent, text, "HelveticaNeue-Light", 6, at, z);
}

void handOverToGame(eng::Layer& screen, int listenerId) {
    auto keep = screen.ptr();  // the screen outlives its own removal until we return
    eng::Node* parent = screen.parent();
    if (parent) {
        std::shared_ptr<eng::Layer> game = screens::makeGameLayer(screen.engine());
        // When no game layer can be made an empty one takes its place, so a lookup of tag 1 still
        // finds a layer.
        if (!game) game = std::make_shared<eng::Layer>(screen.engine());
        parent->addChild(game, 100, 1);
    }
    screen.removeTouchListener(listenerId);
    screen.removeFromParent();
}

eng::Vec2 localPoint(const eng::Node& screen, const eng::Touch& touch) {
    return screen.convertToNodeSpace(touch.location);
}

std::string num(int value) {
    return std::to_string(value);
}

}  // namespace progression
