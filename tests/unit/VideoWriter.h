// Writes small test videos with the FFmpeg libraries, for the splash tests and benchmark.
#pragma once

#include "graphics/Bitmap_Class.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace qx::test {

// Writes an uncompressed RGB video of count frames at fps frames a second, frame_at(i) giving the
// i-th (every one of the first one's size); false when it cannot.
template <typename F> bool WriteVideo(const std::string &path, int count, int fps, F frame_at) {
    // The video takes its size from frame 0, so there must be one.
    if (count < 1) return false;
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "nut", path.c_str()) < 0) return false;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    AVStream *stream = avformat_new_stream(out, nullptr);
    AVCodecContext *enc = avcodec_alloc_context3(codec);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    bool ok = stream && enc && frame && packet;
    if (ok) {
        // Frame 0 is asked for here and again in the loop, so frame_at must be able to give it
        // twice.
        const CBitmap32 first = frame_at(0);
        enc->width = first.width;
        enc->height = first.height;
        enc->pix_fmt = AV_PIX_FMT_RGB24;
        // One tick per frame lets the frame index serve as its timestamp.
        enc->time_base = AVRational{1, fps};
        ok = avcodec_open2(enc, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
        stream->time_base = enc->time_base;
    }
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(out, nullptr) >= 0;
    // Takes every packet the encoder has ready. Writing the header may change the stream's time
    // base, so timestamps are converted from the encoder's. After a failed write, packets are
    // still taken but no longer written.
    auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = ok && av_interleaved_write_frame(out, packet) >= 0;
        }
    };
    for (int i = 0; ok && i < count; ++i) {
        const CBitmap32 b = frame_at(i);
        // The format and size must be set before the buffer is allocated, and av_frame_unref
        // clears them after each round.
        frame->format = AV_PIX_FMT_RGB24;
        frame->width = b.width;
        frame->height = b.height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int y = 0; ok && y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const uint8_t *s = &b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
                // Rows in the frame may be padded, so the row offset uses linesize and not width *
                // 3.
                uint8_t *d = frame->data[0] + y * frame->linesize[0] + x * 3;
                // The bitmap holds blue first in four bytes, the video red first in three.
                d[0] = s[2], d[1] = s[1], d[2] = s[0];
            }
        frame->pts = int64_t(i);
        ok = ok && avcodec_send_frame(enc, frame) >= 0;
        drain();
        av_frame_unref(frame);
    }
    if (ok) {
        // A null frame tells the encoder to hand out what it still holds, which must be written
        // before the trailer.
        avcodec_send_frame(enc, nullptr);
        drain();
        ok = av_write_trailer(out) >= 0;
    }
    // Failures also arrive here, so everything is released on one path, the file before the
    // context that points to it.
    if (out && out->pb) avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avformat_free_context(out);
    return ok;
}

// The same for frames held in memory.
inline bool WriteVideo(const std::string &path, const std::vector<CBitmap32> &frames, int fps) {
    // An empty list gives a count of 0 and so returns false.
    return WriteVideo(path, int(frames.size()), fps, [&](int i) { return frames[size_t(i)]; });
}

} // namespace qx::test
