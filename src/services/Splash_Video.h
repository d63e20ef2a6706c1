// A video file decoded with the FFmpeg libraries: its pictures, scaled to the size they are shown
// at, one after another at their times, and its sound queued to an audio voice while it plays.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <memory>
#include <string>

namespace qx {

class CVideoFile {
public:
    CVideoFile();
    ~CVideoFile();
    CVideoFile(const CVideoFile &) = delete;
    CVideoFile &operator=(const CVideoFile &) = delete;

    // Opens the file and its video stream; false, with the reason in why, when there is none, it
    // does not decode or it claims a picture larger than images may be.
    bool Open(const std::string &file_name, std::string &why);
    // The natural display size: the coded size with the pixel aspect applied.
    int Width() const;
    int Height() const;
    // Decodes the next picture scaled to width × height into out, with its time in seconds from the
    // start; false at the end of the video or when the rest does not decode.
    bool NextFrame(CBitmap32 &out, int width, int height, double &seconds);
    // Back to the start, sound included; false when the file cannot seek.
    bool Rewind();
    // Plays the video's sound (if it has any and an audio device is open) while frames are read.
    void PlaySound(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qx
