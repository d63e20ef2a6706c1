// Emscripten 3.1.6's OpenAL hands source ids to its state change where that wants the source
// itself, so the vector forms of play and stop fail on their first call. They are redone here over
// the single-source calls, which look the source up first.
mergeInto(LibraryManager.library, {
  alSourcePlayv__deps: ['alSourcePlay'],
  alSourcePlayv: function(count, pSourceIds) {
    for (var i = 0; i < count; ++i) _alSourcePlay(HEAP32[(pSourceIds >> 2) + i]);
  },
  alSourceStopv__deps: ['alSourceStop'],
  alSourceStopv: function(count, pSourceIds) {
    for (var i = 0; i < count; ++i) _alSourceStop(HEAP32[(pSourceIds >> 2) + i]);
  },
});
