// The room table and order, the live rooms of the running game, the room sequence (starting and
// ending the game, leaving and entering rooms with persistent rooms and instances), room
// requests, and the tile operations.
#pragma once
#include "world/Instance_Class.h"
#include "world/Room_Class.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

// The state of a visited room: its settings, layers, views, creation code and tiles as copied
// from the resource (and changed since), and its instances.
struct CLiveRoom {
    CRoom room;
    CInstanceList instances;
    int32_t last_found_tile = -1;
};

bool RoomExists(int32_t n);
CRoom *GetRoom(int32_t n);
std::string RoomName(int32_t n);
int32_t FindRoomByName(const std::string &name);
int32_t AddRoom();
int32_t DuplicateRoom(int32_t n);
bool AssignRoom(int32_t n, int32_t source);

int32_t FirstRoom();
int32_t LastRoom();
int32_t PreviousRoom(int32_t r);
int32_t NextRoom(int32_t r);

// The current room number (-1 before the game starts) and its live state (nullptr outside a game).
extern int32_t CurrentRoomIndex;
CLiveRoom *CurrentRoom();
// The settings of the current room, or the defaults of a room when none is live.
CRoom &CurrentRoomSettings();

// The live-room table: slot n holds the live state of room n once visited (a persistent room
// keeps it), else nothing. Saving reads it; loading replaces it whole.
std::vector<std::unique_ptr<CLiveRoom>> &LiveRooms();
// Makes room n, live in the table, the current room without performing any event (a loaded game).
void ResumeLiveRoom(int32_t n);

void RequestRoom(int32_t n);
void StartGame();
void EndGame();
void LeaveRoom(bool game_end);
void GotoRoom(int32_t n, bool game_start);

// Game values that the room sequence resets or watches.
struct GameState {
    int32_t lives = -1;
    double health = 100;
    int32_t cursor_sprite = -1;
};
GameState &GameValues();
// Sets lives or health, performing No More Lives / No More Health when it drops to 0 or below.
void SetLives(int32_t v);
void SetHealth(double v);

// Tiles of a room (live or resource).
int32_t AddTile(CRoom &room, int32_t &last_found, RTile tile);
int32_t FindTileById(const CRoom &room, int32_t &last_found, int32_t id);
void DeleteTile(CRoom &room, int32_t index);
int32_t FindTileAt(const CRoom &room, double x, double y, bool foreground);
void DeleteTilesAt(CRoom &room, double x, double y, bool foreground);
void HideLayer(CRoom &room, double depth);
void ShowLayer(CRoom &room, double depth);
void DeleteLayer(CRoom &room, double depth);
void ShiftLayer(CRoom &room, double depth, double dx, double dy);
void SetLayerDepth(CRoom &room, double depth, double new_depth);
int32_t FindLayerTileAt(const CRoom &room, double depth, double x, double y);
void DeleteLayerTilesAt(CRoom &room, double depth, double x, double y);

// Runs a piece of room or instance code (compiled anew), reporting a compile error with the
// context line; self is also other.
void RunPieceOfCode(CInstance *self, const std::string &text, const char *context, bool fatal);

} // namespace qx
