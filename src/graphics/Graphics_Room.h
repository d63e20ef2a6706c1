// Drawing a frame of the current room: views following their instances, background colour and
// layers, tiles and instances in depth order, foregrounds, the cursor sprite, and the caption.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qx {

class CRoom;
class CInstance;

struct RoomDrawState {
    int32_t view_current = 0;
    bool show_score = true, show_lives = false, show_health = false;
    // Set once the game assigns show_score (or the caption action sets the score display): from
    // then on a score of 0 is shown too.
    bool score_assigned = false;
    std::string caption_score = "Score: ", caption_lives = "Lives: ", caption_health = "Health: ";
};
RoomDrawState &RoomDraw();

// One frame of the current room into the current target.
void DrawRoomFrame();
// Moves the visible views after the instances they follow and fills the view mapping slots.
void FollowViews();
// The room rectangle (left, top, right, bottom) as seen by the view being drawn.
void DrawRoomArea(double left, double top, double right, double bottom);
// The room view's new left (or top) edge: position p of the followed instance, border, view size,
// current edge, room size and the speed limit (-1 none).
int32_t FollowEdge(int32_t p, int32_t border, int32_t size, int32_t edge, int32_t room_size, int32_t speed);
// The window caption: the room caption with the score, lives and health as shown.
std::string RoomCaption(const std::string &caption, int32_t score, int32_t lives, double health);

// Makes the drawing globals readable and writable by game code.
void AttachRoomDrawVariables();

} // namespace qx
