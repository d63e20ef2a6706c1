// Each FFmpeg function the engine calls is defined here as a thin forwarder that loads its library on
// first use. The definitions are hidden, so only the engine's own calls reach them.
#include "platform/Platform_Media.h"

#include <dlfcn.h>

#pragma GCC visibility push(hidden)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#pragma GCC visibility pop

#include <array>
#include <cerrno>

namespace qx {

namespace {

// Each value indexes both the handle table in MediaSymbol and the list from MediaLibraryNames, so
// the two orders must stay the same. MediaLibraryCount must remain last because it sizes the
// table. Libraries stand after the ones they depend on, with avutil first.
enum MediaLibrary { AvUtil, SwResample, SwScale, AvCodec, AvFormat, MediaLibraryCount };

// Builds the Linux shared object name with its major version: "avutil" and major N give
// "libavutil.so.N".
std::string SoName(const char *base, int major) {
    return std::string("lib") + base + ".so." + std::to_string(major);
}

// Looks up one function by name in one library. The result is null both when the library did not
// load and when it lacks that function, and the forwarders below treat the two cases alike.
void *MediaSymbol(MediaLibrary lib, const char *name) {
    // Loaded once, whatever thread asks first; a library that is missing stays missing.
    static const std::array<void *, MediaLibraryCount> handles = [] {
        std::array<void *, MediaLibraryCount> h{};
        // The first request opens all the libraries, not just the one asked for. RTLD_NOW resolves
        // their symbols at once, so an unusable library fails here and not in the middle of a
        // later call. RTLD_LOCAL keeps their names out of the global lookup, so functions are
        // found only through the handle. A failed dlopen leaves a null entry and the others are
        // still tried.
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = dlopen(MediaLibraryNames()[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        return h;
    }();
    // The handles are not closed in this code, which matters because the forwarders keep the
    // function pointers they get for the rest of the run.
    return handles[lib] ? dlsym(handles[lib], name) : nullptr;
}

} // namespace

// The major versions come from the FFmpeg headers used for the build. A library with another major
// version is not accepted, since its structures may be laid out differently from those the engine
// was compiled with. The list is built once, and the returned reference stays valid until the
// program's static objects are destroyed.
const std::vector<std::string> &MediaLibraryNames() {
    static const std::vector<std::string> names = {
        SoName("avutil", LIBAVUTIL_VERSION_MAJOR), SoName("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
        SoName("swscale", LIBSWSCALE_VERSION_MAJOR), SoName("avcodec", LIBAVCODEC_VERSION_MAJOR),
        SoName("avformat", LIBAVFORMAT_VERSION_MAJOR)};
    return names;
}

} // namespace qx

using qx::MediaSymbol;

// Defines NAME PARAMS as a call of the library's own NAME with ARGS, or FAIL when it cannot be loaded.
#define QX_MEDIA(lib, ret, name, params, args, fail)                                                         \
    ret name params {                                                                                        \
        static const auto real = reinterpret_cast<decltype(&name)>(MediaSymbol(qx::lib, #name));             \
        if (!real) return fail;                                                                              \
        return real args;                                                                                    \
    }

// A negative value like FFmpeg's own error codes, so callers that test for a result below zero
// handle an absent library as an ordinary failure.
constexpr int Missing = AVERROR(ENOSYS);

extern "C" {
// Each forwarder looks its function up on the first call and keeps the result, null included, so a
// failure is not retried. The pointer type is taken from the header's declaration, and the
// compiler checks the parameters against it. The last argument is the fallback: void() for
// functions without a result, nullptr for those returning a pointer, Missing for int. The
// AVRational fallbacks need their outer parentheses, because the comma inside the braces would
// otherwise split the macro argument. A new forwarder must name the library that really exports
// the function, or it will always fall back.
QX_MEDIA(AvUtil, void, av_log_set_level, (int level), (level), void())
QX_MEDIA(AvUtil, void *, av_malloc, (size_t size), (size), nullptr)
QX_MEDIA(AvUtil, void, av_free, (void *ptr), (ptr), void())
QX_MEDIA(AvUtil, void, av_freep, (void *ptr), (ptr), void())
QX_MEDIA(AvUtil, int, av_dict_set, (AVDictionary * *pm, const char *key, const char *value, int flags),
         (pm, key, value, flags), Missing)
QX_MEDIA(AvUtil, void, av_dict_free, (AVDictionary * *m), (m), void())
QX_MEDIA(AvUtil, AVFrame *, av_frame_alloc, (void), (), nullptr)
QX_MEDIA(AvUtil, void, av_frame_free, (AVFrame * *frame), (frame), void())
QX_MEDIA(AvUtil, void, av_frame_unref, (AVFrame * frame), (frame), void())
QX_MEDIA(AvUtil, void, av_channel_layout_default, (AVChannelLayout * layout, int channels),
         (layout, channels), void())

QX_MEDIA(SwResample, int, swr_alloc_set_opts2,
         (SwrContext * *ps, AVChannelLayout *out_layout, AVSampleFormat out_format, int out_rate,
          AVChannelLayout *in_layout, AVSampleFormat in_format, int in_rate, int log_offset, void *log_ctx),
         (ps, out_layout, out_format, out_rate, in_layout, in_format, in_rate, log_offset, log_ctx), Missing)
QX_MEDIA(SwResample, int, swr_init, (SwrContext * s), (s), Missing)
QX_MEDIA(SwResample, void, swr_free, (SwrContext * *s), (s), void())
QX_MEDIA(SwResample, int, swr_convert,
         (SwrContext * s, uint8_t **out, int out_count, const uint8_t **in, int in_count),
         (s, out, out_count, in, in_count), Missing)
QX_MEDIA(SwResample, int, swr_get_out_samples, (SwrContext * s, int in_samples), (s, in_samples), Missing)

QX_MEDIA(SwScale, SwsContext *, sws_getCachedContext,
         (SwsContext * context, int src_w, int src_h, AVPixelFormat src_format, int dst_w, int dst_h,
          AVPixelFormat dst_format, int flags, SwsFilter *src_filter, SwsFilter *dst_filter,
          const double *param),
         (context, src_w, src_h, src_format, dst_w, dst_h, dst_format, flags, src_filter, dst_filter, param),
         nullptr)
QX_MEDIA(SwScale, int, sws_scale,
         (SwsContext * c, const uint8_t *const src[], const int src_stride[], int y, int h,
          uint8_t *const dst[], const int dst_stride[]),
         (c, src, src_stride, y, h, dst, dst_stride), Missing)
QX_MEDIA(SwScale, void, sws_freeContext, (SwsContext * c), (c), void())

QX_MEDIA(AvCodec, AVPacket *, av_packet_alloc, (void), (), nullptr)
QX_MEDIA(AvCodec, void, av_packet_free, (AVPacket * *pkt), (pkt), void())
QX_MEDIA(AvCodec, void, av_packet_unref, (AVPacket * pkt), (pkt), void())
QX_MEDIA(AvCodec, const AVCodec *, avcodec_find_decoder, (AVCodecID id), (id), nullptr)
QX_MEDIA(AvCodec, AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec), nullptr)
QX_MEDIA(AvCodec, void, avcodec_free_context, (AVCodecContext * *ctx), (ctx), void())
QX_MEDIA(AvCodec, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters *par),
         (codec, par), Missing)
QX_MEDIA(AvCodec, int, avcodec_open2, (AVCodecContext * ctx, const AVCodec *codec, AVDictionary **options),
         (ctx, codec, options), Missing)
QX_MEDIA(AvCodec, int, avcodec_send_packet, (AVCodecContext * ctx, const AVPacket *pkt), (ctx, pkt), Missing)
QX_MEDIA(AvCodec, int, avcodec_receive_frame, (AVCodecContext * ctx, AVFrame *frame), (ctx, frame), Missing)
QX_MEDIA(AvCodec, void, avcodec_flush_buffers, (AVCodecContext * ctx), (ctx), void())

QX_MEDIA(AvFormat, AVFormatContext *, avformat_alloc_context, (void), (), nullptr)
QX_MEDIA(AvFormat, int, avformat_open_input,
         (AVFormatContext * *ps, const char *url, const AVInputFormat *fmt, AVDictionary **options),
         (ps, url, fmt, options), Missing)
QX_MEDIA(AvFormat, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary **options),
         (ic, options), Missing)
QX_MEDIA(AvFormat, void, avformat_close_input, (AVFormatContext * *s), (s), void())
QX_MEDIA(AvFormat, int, av_find_best_stream,
         (AVFormatContext * ic, AVMediaType type, int wanted, int related, const AVCodec **decoder,
          int flags),
         (ic, type, wanted, related, decoder, flags), Missing)
QX_MEDIA(AvFormat, int, av_read_frame, (AVFormatContext * s, AVPacket *pkt), (s, pkt), Missing)
QX_MEDIA(AvFormat, int, av_seek_frame, (AVFormatContext * s, int stream, int64_t timestamp, int flags),
         (s, stream, timestamp, flags), Missing)
QX_MEDIA(AvFormat, AVRational, av_guess_frame_rate, (AVFormatContext * ctx, AVStream *stream, AVFrame *frame),
         (ctx, stream, frame), (AVRational{0, 1}))
QX_MEDIA(AvFormat, AVRational, av_guess_sample_aspect_ratio,
         (AVFormatContext * ctx, AVStream *stream, AVFrame *frame), (ctx, stream, frame), (AVRational{0, 1}))
QX_MEDIA(AvFormat, AVIOContext *, avio_alloc_context,
         (unsigned char *buffer, int size, int write_flag, void *opaque, int (*read)(void *, uint8_t *, int),
          int (*write)(void *, uint8_t *, int), int64_t (*seek)(void *, int64_t, int)),
         (buffer, size, write_flag, opaque, read, write, seek), nullptr)
QX_MEDIA(AvFormat, void, avio_context_free, (AVIOContext * *s), (s), void())
}
