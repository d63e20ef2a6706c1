// The splash benchmark: a 320 × 240 picture composed full screen at 1920 × 1080, and a video of
// 640 × 480 (100 uncompressed frames, written here with the FFmpeg libraries) decoded and scaled to
// 1440 × 1080 frame by frame; best and median times over a number of rounds are printed. Never part
// of the test run.
#include "services/Splash_Main.h"
#include "services/Splash_Video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace qx;

namespace {

constexpr int Rounds = 5;
constexpr int Frames = 100;

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char *what, std::vector<double> &ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s: best %.2f ms, median %.2f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

// 640 × 480 RGB frames of moving bands, uncompressed, at 25 frames a second.
bool WriteVideo(const std::string &path) {
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "nut", path.c_str()) < 0) return false;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    AVStream *stream = avformat_new_stream(out, nullptr);
    AVCodecContext *enc = avcodec_alloc_context3(codec);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    enc->width = 640;
    enc->height = 480;
    enc->pix_fmt = AV_PIX_FMT_RGB24;
    enc->time_base = AVRational{1, 25};
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    stream->time_base = enc->time_base;
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(out, nullptr) >= 0;
    for (int i = 0; ok && i <= Frames; ++i) {
        if (i < Frames) {
            frame->format = AV_PIX_FMT_RGB24;
            frame->width = 640;
            frame->height = 480;
            ok = av_frame_get_buffer(frame, 0) >= 0;
            for (int y = 0; ok && y < 480; ++y)
                for (int x = 0; x < 640 * 3; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = uint8_t((x / 3 + y + i * 4) & 255);
            frame->pts = i;
            ok = ok && avcodec_send_frame(enc, frame) >= 0;
            av_frame_unref(frame);
        } else
            avcodec_send_frame(enc, nullptr);
        while (avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            ok = ok && av_interleaved_write_frame(out, packet) >= 0;
        }
    }
    ok = ok && av_write_trailer(out) >= 0;
    avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avformat_free_context(out);
    return ok;
}

} // namespace

int main() {
    CBitmap32 picture(320, 240);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = uint8_t(i * 7);
    const SplashPlacement full = PlaceSplash(true, 1920, 1080, 320, 240);
    std::vector<double> compose_ms, video_ms;
    for (int r = 0; r < Rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const CBitmap32 frame = ComposeSplash(picture, full);
        compose_ms.push_back(Millis(std::chrono::steady_clock::now() - t0));
        if (!frame.HasPixels()) return 1;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "qx_bench_splash.nut").string();
    if (!WriteVideo(path)) return 1;
    const SplashPlacement panel = PlaceSplash(true, 1920, 1080, 640, 480);
    for (int r = 0; r < Rounds; ++r) {
        CVideoFile video;
        std::string why;
        if (!video.Open(path, why)) return 1;
        CBitmap32 frame;
        double at = 0;
        int n = 0;
        const auto t0 = std::chrono::steady_clock::now();
        while (video.NextFrame(frame, panel.content.width, panel.content.height, at))
            ++n;
        video_ms.push_back(Millis(std::chrono::steady_clock::now() - t0) / std::max(n, 1));
        if (n != Frames) return 1;
    }
    std::filesystem::remove(path);
    Report("compose a 320 x 240 picture full screen at 1920 x 1080", compose_ms);
    Report("decode and scale one 640 x 480 video frame to 1440 x 1080", video_ms);
    return 0;
}
