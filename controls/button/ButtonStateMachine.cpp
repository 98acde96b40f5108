// Mouse state machine of the push button: hot tracking, press and release, Click.
#include "ButtonStateMachine.h"

#include "ButtonLayout.h"

namespace brissel {

// Decides in order: a disabled surface, then a disabled host, then the hit test. Neither disabled
// path raises events or keeps the capture.
Reaction ButtonStateMachine::handle(const MouseInput& in, const ButtonEnv& env) {
    using Kind = MouseInput::Kind;
    Reaction r;
    const Reaction::Look resting{StateNormal, BorderChoice::Out};
    // Nothing is drawn here, whereas a disabled host below still gets the resting look.
    if (!env.surfaceEnabled) {
        captured_ = false;
        return r;
    }
    if (!env.hostEnabled) {
        r.draw = resting;
        captured_ = false;
        return r;
    }
    const bool inside = ButtonLayout::hitTest(env.width, env.height, in.x, in.y);
    switch (in.kind) {
    case Kind::Move:
        if (!inside) {
            r.draw = resting;
            captured_ = false;
            hot_ = false;
        } else {
            // Only the first move inside draws; while hot_ stays set, further moves return no
            // look, so the face is not redrawn for each mouse step.
            if (!hot_) r.draw = Reaction::Look{StateMove, BorderChoice::Move};
            captured_ = true;
            hot_ = true;
        }
        break;
    case Kind::Press:
        if (!inside) {
            r.draw = resting;
        } else {
            // Only the left button changes the look; MouseDown is raised for the others too.
            if (in.button == LeftButton) r.draw = Reaction::Look{StateDown, BorderChoice::Down};
            captured_ = true;
            r.events.push_back(ButtonEvent::MouseDown);
        }
        break;
    case Kind::Release:
        if (!inside) {
            r.draw = resting;
            captured_ = false;
        } else {
            captured_ = true;
            if (in.button == LeftButton) {
                r.draw = Reaction::Look{StateMove, BorderChoice::Move};
                // Pushed before MouseUp, so a left release inside raises Click, then MouseUp.
                r.events.push_back(ButtonEvent::Click);
            }
            r.events.push_back(ButtonEvent::MouseUp);
        }
        break;
    }
    return r;
}

Reaction ButtonStateMachine::accessKey(const ButtonEnv& env) const {
    Reaction r;
    if (env.surfaceEnabled) r.events.push_back(ButtonEvent::Click);
    return r;
}

}  // namespace brissel
