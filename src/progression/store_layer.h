// The customize screen: two scrolling lists of ball skins and colour themes, the tabs,
// the collection bar, buying with stars, and the hint panel of a locked entry with its
// free try (after a rewarded video) and unlock-now (500 stars) actions.
//
// Built by the home screen, which adds it to the root scene at z-order 800 and removes
// itself. Every way out builds a fresh game layer (tag 1, z-order 100) in the parent and
// removes this screen. Touch priority 6; the list cells are widgets.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "platform/widgets.h"
#include "progression/press_tracker.h"
#include "progression/store_query.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"

class StoreLayer : public eng::Layer, public query::Readable {
public:
    // One ball entry of the list; the node references keep their nodes alive.
    struct hero {
        int owned = 0;
        int selected = 0;
        std::string desc;  // already translated
        std::string img;
        int unlock_value = 0;
        std::string unlock_type;
        int seen = 0;
        int progress = 0;
        bool priced_in_stars = false;
        eng::NodePtr button, check_mark, new_badge, base_oval, goal_icon, bar_back, bar_fill,
            progress_label;
    };
    // A theme entry: a ball record plus the theme's colours and decoration style.
    struct theme : hero {
        std::array<eng::Color3, 6> colors{};
        int deco = 0;
    };

    enum class Kind { Balls, Themes };

    // nullptr when building fails.
    static std::shared_ptr<StoreLayer> create(eng::Engine& engine);
    explicit StoreLayer(eng::Engine& engine);
    std::string className() const override { return "StoreLayer"; }
    // What the tests and the players read (progression/store_query.h).
    const StoreQuery& query() const override { return *query_; }

    // Timers and actions of the screen.
    void update_star_count(float dt);
    void check_try_skin_timer(float dt);
    void anim_spark_rain(eng::Node* node, int ignored, int count, eng::ScrollView* list);
    // A tap on cell `index` (0-based catalogue index).
    void select_hero(int index);
    void select_theme(int index);

    // For tests and tools: the state the screen shows.
    const std::vector<hero>& ballRecords() const { return ball_records_; }
    const std::vector<theme>& themeRecords() const { return theme_records_; }
    int ownedCount() const { return owned_count_; }
    int totalCount() const { return total_count_; }
    int newCount() const { return new_count_; }
    int stars() const { return stars_; }
    const std::string& pressed() const { return press_.name(); }
    eng::Vec2 center() const { return {cx_, cy_}; }
    eng::ScrollView* list(Kind k) const {
        return (k == Kind::Balls ? ball_list_ : theme_list_).get();
    }
    eng::Sprite* closeButton() const { return close_button_.get(); }
    eng::Sprite* videoButton() const { return video_button_.get(); }
    eng::Label* collectionLabel() const { return collection_label_.get(); }
    eng::Sprite* collectionFill() const { return collection_fill_.get(); }
    eng::Label* starLabel() const { return star_label_.get(); }
    eng::Label* tabLabel(Kind k) const {
        return (k == Kind::Balls ? tab_balls_ : tab_themes_).get();
    }
    eng::Sprite* hintPanel() const { return panel_.get(); }
    eng::Label* hintDescription() const { return panel_desc_.get(); }
    eng::Label* hintProgress() const { return panel_progress_.get(); }
    eng::Sprite* hintBarFill() const { return panel_bar_fill_.get(); }
    eng::Sprite* tryArea() const { return try_area_.get(); }
    eng::Sprite* unlockArea() const { return unlock_area_.get(); }

private:
    bool init();
    void init_scroll_ball();
    void init_scroll_theme();
    std::shared_ptr<eng::ScrollView> make_list(Kind kind, float innerHeight, float x);
    void build_cell(Kind kind, hero& r, int index, eng::ScrollView& list);
    void show_cell_state(hero& r);
    void add_fixed_elements();
    void add_bands(eng::Node& parent);
    void add_collection_bar();
    void add_hint_panel();
    void place_star_counter();
    void show_collection();
    void show_message(const std::string& text);
    eng::Vec2 list_place(Kind kind) const;
    void move_lists(float seconds, bool easeOut);

    void on_began(const eng::Touch& t);
    void on_moved(const eng::Touch& t);
    void on_ended(const eng::Touch& t);
    void show_tab(Kind kind);
    void video_for_stars();
    void watch_star_video();
    void check_star_video(float dt);
    void hint_panel_touch(eng::Vec2 p);
    void try_with_video();
    void unlock_now();
    void close_hint_panel();

    void select_entry(Kind kind, int a);
    void select_owned(Kind kind, int a);
    void buy_entry(Kind kind, int a);
    void open_hint_panel(Kind kind, int a);
    hero& record(Kind kind, int a);
    int record_count(Kind kind) const;
    void leave_to_game();
    void leave_by_close_button();
    bool onBack() override;

    eng::Engine& engine_;
    int listener_ = -1;
    float cx_ = 0, cy_ = 0;
    float tall_ = 0;  // how much taller than 16:9 the field is, on each side
    float viewHeight() const;
    int stars_ = 0;
    int owned_count_ = 0, total_count_ = 0, new_count_ = 0;
    int ball_index_ = 0, theme_index_ = 0;
    Kind panel_kind_ = Kind::Balls;  // which list opened the hint panel
    Kind shown_list_ = Kind::Balls;  // the tab last chosen
    bool lists_lowered_ = false;     // moved out of view under the open hint panel
    screen::MessageSlot message_;    // the transient message on screen, if any
    rewarded::StarVideoWatch star_video_;
    progression::PressTracker press_;
    std::vector<hero> ball_records_;
    std::vector<theme> theme_records_;

    std::shared_ptr<eng::Sprite> close_button_, video_button_, star_icon_, cover_;
    std::shared_ptr<eng::Sprite> collection_fill_;
    std::shared_ptr<eng::Label> tab_balls_, tab_themes_, star_label_, collection_label_;
    std::shared_ptr<eng::ScrollView> ball_list_, theme_list_;
    std::shared_ptr<eng::Sprite> panel_, panel_ball_, panel_bar_fill_, try_area_, unlock_area_;
    std::array<std::shared_ptr<eng::Sprite>, 5> panel_swatches_;
    std::shared_ptr<eng::Label> panel_desc_, panel_progress_;
    std::unique_ptr<StoreQuery> query_;
};
