// Video files through libavformat, libavcodec, libswscale and libswresample.
#include "services/Splash_Video.h"

#include "code/Code_Limits.h"
#include "platform/Platform_Decode.h"
#include "platform/Platform_Sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace qx {

namespace {
// Decoded sound waiting on the voice, in chunks; more than this and the rest is dropped, so a video
// whose pictures end long before its sound cannot pile its whole sound up on the device.
constexpr int MaxQueuedChunks = 256;

AVCodecContext *OpenCodec(AVStream *stream) {
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    c->thread_count = 1;
    if (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}
} // namespace

struct CVideoFile::Impl {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr, *audio = nullptr;
    int video_stream = -1, audio_stream = -1;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    SwrContext *resampler = nullptr;
    int channels = 0, rate = 0;
    AudioVoice voice;
    bool sound = false;
    bool draining = false;
    int width = 0, height = 0;
    double last_seconds = 0, frame_seconds = 1.0 / 25;
    std::vector<int16_t> pcm;

    ~Impl() {
        if (voice.Valid()) {
            voice.Stop();
            voice.Destroy();
        }
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }

    bool OpenAudio() {
        if (audio_stream < 0) return false;
        audio = OpenCodec(format->streams[audio_stream]);
        if (!audio || !OpenPcmResampler(audio, &resampler, channels, rate)) return false;
        return voice.Create(false);
    }

    // Decodes an audio packet and queues what it gives to the voice.
    void QueueSound(const AVPacket *p) {
        if (avcodec_send_packet(audio, p) < 0) return;
        while (avcodec_receive_frame(audio, frame) == 0) {
            const int room = swr_get_out_samples(resampler, frame->nb_samples);
            if (room > 0 && voice.ReclaimChunks() < MaxQueuedChunks) {
                pcm.resize(size_t(room) * size_t(channels));
                uint8_t *out = reinterpret_cast<uint8_t *>(pcm.data());
                const int got =
                    swr_convert(resampler, &out, room, const_cast<const uint8_t **>(frame->extended_data),
                                frame->nb_samples);
                if (got > 0 && voice.QueueChunk(pcm.data(), size_t(got), channels, rate) &&
                    !voice.IsPlaying())
                    voice.Start();
            }
            av_frame_unref(frame);
        }
    }

    // The decoded frame scaled into out; false when its size or format cannot be shown.
    bool Convert(CBitmap32 &out, int w, int h) {
        if (!ImageSizeAllowed(frame->width, frame->height) || !ImageSizeAllowed(w, h) || frame->format < 0)
            return false;
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        if (out.width != w || out.height != h || out.pixels.size() != size_t(w) * size_t(h) * 4)
            out = CBitmap32(w, h);
        uint8_t *dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
        const int stride[4] = {w * 4, 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, stride) != h) return false;
        for (size_t i = 3; i < out.pixels.size(); i += 4)
            out.pixels[i] = 255;
        return true;
    }
};

CVideoFile::CVideoFile() : impl_(std::make_unique<Impl>()) {}
CVideoFile::~CVideoFile() = default;

int CVideoFile::Width() const {
    return impl_->width;
}
int CVideoFile::Height() const {
    return impl_->height;
}

bool CVideoFile::Open(const std::string &file_name, std::string &why) {
    impl_ = std::make_unique<Impl>();
    Impl &v = *impl_;
    av_log_set_level(AV_LOG_QUIET);
    std::string path = file_name;
    std::replace(path.begin(), path.end(), '\\', '/');
    // Only local files: a name or a playlist inside the file never reaches the network or a pipe.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&v.format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        why = "cannot be opened";
        return false;
    }
    if (avformat_find_stream_info(v.format, nullptr) < 0) {
        why = "does not decode";
        return false;
    }
    v.video_stream = av_find_best_stream(v.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v.video_stream < 0) {
        why = "has no video";
        return false;
    }
    AVStream *stream = v.format->streams[v.video_stream];
    const int64_t w = stream->codecpar->width, h = stream->codecpar->height;
    if (!ImageSizeAllowed(w, h)) {
        why = "claims a picture of " + std::to_string(w) + " x " + std::to_string(h);
        return false;
    }
    int64_t shown_w = w;
    const AVRational sar = av_guess_sample_aspect_ratio(v.format, stream, nullptr);
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        shown_w = std::llround(double(w) * sar.num / sar.den);
    if (!ImageSizeAllowed(shown_w, h)) {
        why = "claims a picture of " + std::to_string(shown_w) + " x " + std::to_string(h);
        return false;
    }
    v.width = int(shown_w);
    v.height = int(h);
    v.video = OpenCodec(stream);
    v.frame = av_frame_alloc();
    v.packet = av_packet_alloc();
    if (!v.video || !v.frame || !v.packet) {
        why = "does not decode";
        return false;
    }
    const AVRational fps = av_guess_frame_rate(v.format, stream, nullptr);
    if (fps.num > 0 && fps.den > 0) v.frame_seconds = av_q2d(av_inv_q(fps));
    v.last_seconds = -v.frame_seconds;
    v.audio_stream = av_find_best_stream(v.format, AVMEDIA_TYPE_AUDIO, -1, v.video_stream, nullptr, 0);
    return true;
}

bool CVideoFile::NextFrame(CBitmap32 &out, int width, int height, double &seconds) {
    Impl &v = *impl_;
    if (!v.video) return false;
    for (;;) {
        const int r = avcodec_receive_frame(v.video, v.frame);
        if (r == 0) {
            const AVStream *s = v.format->streams[v.video_stream];
            const int64_t pts = v.frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                const int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
                seconds = double(pts - start) * av_q2d(s->time_base);
            } else
                seconds = v.last_seconds + v.frame_seconds;
            v.last_seconds = seconds;
            const bool ok = v.Convert(out, width, height);
            av_frame_unref(v.frame);
            return ok;
        }
        if (r != AVERROR(EAGAIN) || v.draining) return false;
        if (av_read_frame(v.format, v.packet) < 0) {
            avcodec_send_packet(v.video, nullptr); // the end: take the frames still inside the decoder
            v.draining = true;
            continue;
        }
        if (v.packet->stream_index == v.video_stream)
            avcodec_send_packet(v.video, v.packet); // a damaged packet is skipped
        else if (v.sound && v.packet->stream_index == v.audio_stream)
            v.QueueSound(v.packet);
        av_packet_unref(v.packet);
    }
}

bool CVideoFile::Rewind() {
    Impl &v = *impl_;
    if (!v.video || av_seek_frame(v.format, -1, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(v.video);
    if (v.audio) avcodec_flush_buffers(v.audio);
    if (v.voice.Valid()) v.voice.Stop();
    v.draining = false;
    v.last_seconds = -v.frame_seconds;
    return true;
}

void CVideoFile::PlaySound(bool on) {
    Impl &v = *impl_;
    if (on && !v.sound && AudioDeviceOpen() && !v.audio)
        v.sound = v.OpenAudio();
    else if (on && v.audio && v.voice.Valid())
        v.sound = true;
    else if (!on) {
        v.sound = false;
        if (v.voice.Valid()) v.voice.Stop();
    }
}

} // namespace qx
