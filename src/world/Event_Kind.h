// The kinds of event an object can have, by the numbers games store, and the numbers of the step
// and other events that the runner performs itself.
#pragma once

namespace qx {

enum EventKind : int {
    EventCreate = 0,
    EventDestroy = 1,
    EventAlarm = 2,
    EventStep = 3,
    EventCollision = 4,
    EventKeyboard = 5,
    EventMouse = 6,
    EventOther = 7,
    EventDraw = 8,
    EventKeyPress = 9,
    EventKeyRelease = 10,
};

enum StepKind : int { StepNormal = 0, StepBegin = 1, StepEnd = 2 };

enum OtherKind : int {
    OtherOutsideRoom = 0,
    OtherIntersectBoundary = 1,
    OtherGameStart = 2,
    OtherGameEnd = 3,
    OtherRoomStart = 4,
    OtherRoomEnd = 5,
    OtherNoMoreLives = 6,
    OtherAnimationEnd = 7,
    OtherEndOfPath = 8,
    OtherNoMoreHealth = 9,
    OtherUser0 = 10, // to OtherUser0 + 15
};

// Mouse events: the first of each group of three buttons (left, right, middle) and the first of each
// joystick's group (left, right, up, down, then its buttons 1 to 8 from JoystickButton1 on).
enum MouseKind : int {
    MouseLeftButton = 0,
    MouseNoButton = 3,
    MouseLeftPressed = 4,
    MouseLeftReleased = 7,
    MouseEnter = 10,
    MouseLeave = 11,
    MouseGlobalPress = 12, // any button pressed, wherever the mouse is
    MouseGlobalRelease = 13,
    MouseJoystick1 = 16,
    MouseJoystick2 = 31,
    MouseGlobalLeftButton = 50,
    MouseGlobalLeftPressed = 53,
    MouseGlobalLeftReleased = 56,
    MouseWheelUp = 60,
    MouseWheelDown = 61,
};
inline constexpr int JoystickButton1 = 5; // from the start of a joystick's group

} // namespace qx
