// The push button's reactions to mouse input and access keys, without a window.
#pragma once

#include <optional>
#include <vector>

namespace brissel {

// Visual states of the button face.
enum ButtonState { StateNormal = 0, StateMove = 1, StateDown = 2, StateDisabled = 3 };

// Which of the three border-style properties a drawing uses.
enum class BorderChoice { Out, Move, Down };

// Mouse buttons as the events report them.
enum MouseButton { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

struct MouseInput {
    enum class Kind { Move, Press, Release };
    Kind kind = Kind::Move;
    int button = 0;  // for Press and Release
    double x = 0;
    double y = 0;
};

// What the button sees of its surroundings when input arrives.
struct ButtonEnv {
    bool surfaceEnabled = true;
    bool hostEnabled = true;
    int width = 0;
    int height = 0;
};

enum class ButtonEvent { MouseDown, Click, MouseUp };

// One reaction: draw first (when set), then raise the events in order.
struct Reaction {
    struct Look {
        int state;
        BorderChoice border;
        bool operator==(const Look&) const = default;
    };
    std::optional<Look> draw;
    std::vector<ButtonEvent> events;
};

class ButtonStateMachine {
public:
    Reaction handle(const MouseInput& in, const ButtonEnv& env);
    // The access key raises Click, unless the surface is disabled.
    Reaction accessKey(const ButtonEnv& env) const;

    // The pointer was last found inside and the move look was drawn.
    bool hot() const { return hot_; }
    // The button holds the mouse capture, so it hears the pointer leave.
    bool captured() const { return captured_; }

private:
    bool hot_ = false;
    bool captured_ = false;
};

}  // namespace brissel
