// Decoding stored sound files into 16-bit PCM.
#include "platform/Platform_Decode.h"
#include "platform/Platform_DecodeMemory.h"

#include <fluidsynth.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <utility>

namespace qx {

namespace {

// Turns sound files held in memory into interleaved 16-bit samples, with a decoder chosen by
// content. OpenDecoder first tries OpenDecoderWithoutMedia, which sends MIDI to FluidSynth and the
// rest to OpenSndFileDecoder; what is still unopened and is not MIDI goes to FFmpeg. Each decoder
// is opened once, then produces samples as Read asks for them, and Rewind starts it over. MIDI
// decoders share a locked pool of synthesizers and a sound font path that is looked up once.
constexpr int MidiRate = 44100;
// The General MIDI sound fonts looked for, by file name, in order.
constexpr const char *SoundFontNames[] = {"TimGM6mb.sf2", "default-GM.sf2", "FluidR3_GM.sf2"};

// --- FluidSynth for MIDI ---

void QuietLog(int, const char *, void *) {}

// Synthesizers with the sound font loaded, kept for the next MIDI piece: loading the font takes
// far longer than a step, so only the first piece of a run pays for it (at preparation).
// The pool lives to the end of the process: a decoder still alive at exit may return its
// synthesizer after every static object is gone.
struct SynthPool {
    std::mutex lock;
    // Settings stay paired with the synthesizer made from them, because the two are deleted
    // together.
    std::vector<std::pair<fluid_settings_t *, fluid_synth_t *>> free;
};
SynthPool &Pool() {
    static SynthPool *pool = new SynthPool;
    return *pool;
}
// Limits only the idle synthesizers kept; more may be in use at once, and the surplus is deleted
// on return.
constexpr size_t MaxPooledSynths = 4;

bool TakeSynth(fluid_settings_t *&settings, fluid_synth_t *&synth) {
    {
        // The lock covers just the pool lookup, so a slow font load below does not hold up other
        // threads.
        std::lock_guard guard(Pool().lock);
        if (!Pool().free.empty()) {
            std::tie(settings, synth) = Pool().free.back();
            Pool().free.pop_back();
            return true;
        }
    }
    const char *font = SoundFontPath();
    if (!*font) return false;
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, QuietLog, nullptr);
    settings = new_fluid_settings();
    // Must equal the rate MidiDecoder reports, or pieces would play at the wrong pitch and speed.
    fluid_settings_setnum(settings, "synth.sample-rate", MidiRate);
    fluid_settings_setnum(settings, "synth.gain", 0.6);
    // Events are timed by the samples rendered, not by the clock, since rendering runs ahead.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    synth = new_fluid_synth(settings);
    // The last argument resets the channel presets, so that they pick their instruments from the
    // font just loaded.
    if (synth && fluid_synth_sfload(synth, font, 1) != FLUID_FAILED) return true;
    // The synthesizer refers to its settings, so it is deleted first.
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    settings = nullptr;
    synth = nullptr;
    return false;
}

void ReturnSynth(fluid_settings_t *settings, fluid_synth_t *synth) {
    // Clears sounding notes and controller values before the synthesizer becomes available to
    // another piece.
    fluid_synth_system_reset(synth);
    std::lock_guard guard(Pool().lock);
    if (Pool().free.size() < MaxPooledSynths) {
        Pool().free.emplace_back(settings, synth);
        return;
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

class MidiDecoder : public CDecoder {
public:
    ~MidiDecoder() override { Close(); }
    bool Open(SoundBytes bytes) {
        // Kept for the decoder's whole life, because StartPlayer loads the piece from these bytes
        // again on each Rewind.
        bytes_ = std::move(bytes);
        if (!TakeSynth(settings_, synth_)) return false;
        channels = 2;
        rate = MidiRate;
        return StartPlayer();
    }
    size_t Read(int16_t *out, size_t frames) override {
        if (!player_) return 0;
        if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) {
            // Let the last notes ring out for a moment, then end.
            if (tail_ <= 0) return 0;
            // The tail is 44100 frames, one second: with reads of 4096, ten full blocks use 40960,
            // the next returns 3140, and the one after returns 0 as the end.
            frames = std::min(frames, size_t(tail_));
            tail_ -= int(frames);
        }
        // Both channels go into the same buffer: left starts at sample 0, right at sample 1, each
        // stepping by 2.
        fluid_synth_write_s16(synth_, int(frames), out, 0, 2, out, 1, 2);
        return frames;
    }
    bool Rewind() override { return StartPlayer(); }
    void SetTempo(double factor) override {
        // Remembered even without a player, since StartPlayer applies it to each new one. The
        // factor scales the piece's own tempo: 2.0 plays twice as fast.
        tempo_ = factor;
        if (player_) fluid_player_set_tempo(player_, FLUID_PLAYER_TEMPO_INTERNAL, tempo_);
    }
    bool IsSequenced() const override { return true; }

private:
    // Starts the piece from the top by replacing the player. The old player is deleted before the
    // synthesizer is reset, so it cannot add notes to the cleared state.
    bool StartPlayer() {
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
            player_ = nullptr;
        }
        fluid_synth_system_reset(synth_);
        player_ = new_fluid_player(synth_);
        if (!player_ || fluid_player_add_mem(player_, bytes_->data(), bytes_->size()) != FLUID_OK)
            return false;
        fluid_player_set_tempo(player_, FLUID_PLAYER_TEMPO_INTERNAL, tempo_);
        tail_ = MidiRate;
        return fluid_player_play(player_) == FLUID_OK;
    }
    // The player must be gone before the synthesizer returns to the pool, where another decoder
    // may take it at once.
    void Close() {
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
        }
        player_ = nullptr;
        if (synth_) ReturnSynth(settings_, synth_);
        synth_ = nullptr;
        settings_ = nullptr;
    }
    SoundBytes bytes_;
    fluid_settings_t *settings_ = nullptr;
    fluid_synth_t *synth_ = nullptr;
    fluid_player_t *player_ = nullptr;
    double tempo_ = 1.0;
    int tail_ = 0;
};

// --- FFmpeg for everything else ---

int AvRead(void *u, uint8_t *buf, int size) {
    auto *m = static_cast<MemoryFile *>(u);
    const int64_t left = int64_t(m->bytes->size()) - m->pos;
    // The end is reported as an error code, as FFmpeg expects from a read callback, not as 0
    // bytes.
    if (left <= 0) return AVERROR_EOF;
    const int n = int(std::min<int64_t>(size, left));
    std::memcpy(buf, m->bytes->data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
int64_t AvSeek(void *u, int64_t offset, int whence) {
    auto *m = static_cast<MemoryFile *>(u);
    const int64_t size = int64_t(m->bytes->size());
    // FFmpeg asks for the total size this way; the position must not move.
    if (whence == AVSEEK_SIZE) return size;
    // The force flag may be combined with the origin and is masked off first. From the end, offset
    // -128 in 1000 bytes gives position 872.
    int64_t p = (whence & ~AVSEEK_FORCE) == SEEK_SET   ? offset
                : (whence & ~AVSEEK_FORCE) == SEEK_CUR ? m->pos + offset
                                                       : size + offset;
    // A position equal to the size is allowed and makes the next read report the end; a refused
    // seek leaves the position as it was.
    if (p < 0 || p > size) return -1;
    m->pos = p;
    return p;
}

class FFmpegDecoder : public CDecoder {
public:
    // Also cleans up after an Open that stopped halfway, since the FFmpeg free calls accept null
    // pointers. The format context reads through io_, so it is closed first; it does not free an
    // I/O context supplied by the caller.
    ~FFmpegDecoder() override {
        swr_free(&swr_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
        if (io_) {
            // FFmpeg may have replaced the buffer allocated in Open, so the current one is taken
            // from the context.
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }
    bool Open(SoundBytes bytes) {
        mem_.bytes = std::move(bytes);
        constexpr int IoBufferSize = 32768;
        auto *buffer = static_cast<uint8_t *>(av_malloc(IoBufferSize));
        if (!buffer) return false;
        // The context keeps the address of mem_, so this object must stay in place while io_
        // exists.
        io_ = avio_alloc_context(buffer, IoBufferSize, 0, &mem_, AvRead, nullptr, AvSeek);
        if (!io_) {
            // Until a context has taken it over, the buffer has to be freed here.
            av_free(buffer);
            return false;
        }
        format_ = avformat_alloc_context();
        if (!format_) return false;
        format_->pb = io_;
        // On failure FFmpeg frees the format context and clears format_, while io_ stays for the
        // destructor.
        if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(format_, nullptr) < 0) return false;
        const AVCodec *codec = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) return false;
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_ || avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0)
            return false;
        if (avcodec_open2(codec_, codec, nullptr) < 0) return false;
        if (!OpenPcmResampler(codec_, &swr_, channels, rate)) return false;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        return frame_ && packet_;
    }
    size_t Read(int16_t *out, size_t frames) override {
        size_t done = 0;
        while (done < frames) {
            if (pending_pos_ < pending_.size()) {
                // pending_ counts samples, not frames. With 2304 stereo samples left there are
                // 1152 frames; a request for 1000 copies 2000 samples and leaves 304 for the next
                // call.
                const size_t n = std::min(frames - done, (pending_.size() - pending_pos_) / size_t(channels));
                std::memcpy(out + done * size_t(channels), pending_.data() + pending_pos_,
                            n * size_t(channels) * sizeof(int16_t));
                pending_pos_ += n * size_t(channels);
                done += n;
                continue;
            }
            if (!DecodeMore()) break;
        }
        return done;
    }
    bool Rewind() override {
        if (av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
        // Drops the codec's buffered sound and its end-of-stream state; without this, a decoder
        // that had run to the end would accept no more packets.
        avcodec_flush_buffers(codec_);
        pending_.clear();
        pending_pos_ = 0;
        ended_ = false;
        return true;
    }

private:
    // Refills pending_ with one converted frame, feeding packets until the codec gives one. False
    // means the codec is drained, and Read then returns what it has.
    bool DecodeMore() {
        pending_.clear();
        pending_pos_ = 0;
        while (!ended_) {
            int r = avcodec_receive_frame(codec_, frame_);
            if (r == 0) {
                // This is an upper limit that allows for samples held in the resampler; the buffer
                // is cut to the real count after conversion.
                const int out_frames = swr_get_out_samples(swr_, frame_->nb_samples);
                if (out_frames <= 0) continue;
                pending_.resize(size_t(out_frames) * size_t(channels));
                uint8_t *dst = reinterpret_cast<uint8_t *>(pending_.data());
                const int got =
                    swr_convert(swr_, &dst, out_frames, const_cast<const uint8_t **>(frame_->extended_data),
                                frame_->nb_samples);
                av_frame_unref(frame_);
                if (got <= 0) continue;
                pending_.resize(size_t(got) * size_t(channels));
                return true;
            }
            if (r == AVERROR_EOF) {
                ended_ = true;
                break;
            }
            // The decoder wants input.
            r = av_read_frame(format_, packet_);
            if (r < 0) {
                // An empty packet tells the codec that no input follows. It then hands out the
                // frames it still holds and finally reports the end, which sets ended_. A read
                // error ends the sound the same way.
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            // Packets of other streams, such as cover art, are skipped, but still have to be
            // released below.
            if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
        return false;
    }
    MemoryFile mem_;
    AVIOContext *io_ = nullptr;
    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    SwrContext *swr_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    int stream_ = -1;
    bool ended_ = false;
    std::vector<int16_t> pending_;
    size_t pending_pos_ = 0;
};

bool HasMidiMagic(const std::vector<uint8_t> &b) {
    return b.size() >= 4 && std::memcmp(b.data(), "MThd", 4) == 0;
}

} // namespace

const char *SoundFontPath() {
    // A sound font in ../share/sounds/sf2 beside the engine library comes first: a runtime that travels
    // with a portable game carries its own there. Looked for once; the answer holds for the run.
    static const std::string path = [] {
        std::vector<std::string> folders;
        Dl_info self{};
        // Looking up this function's own address gives the path of the library that contains it.
        if (dladdr(reinterpret_cast<void *>(&SoundFontPath), &self) && self.dli_fname) {
            const std::string lib = self.dli_fname;
            const size_t slash = lib.rfind('/');
            // "/opt/game/lib/engine.so" gives "/opt/game/lib/../share/sounds/sf2/"; a name without
            // a slash counts as being in the current folder.
            folders.push_back((slash == std::string::npos ? std::string(".") : lib.substr(0, slash)) +
                              "/../share/sounds/sf2/");
        }
        folders.push_back("/usr/share/sounds/sf2/");
        // Folder order outranks name order: the last listed font beside the library wins over the
        // first one in the system folder.
        for (const std::string &folder : folders)
            for (const char *name : SoundFontNames) {
                struct stat st {};
                const std::string candidate = folder + name;
                if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
            }
        return std::string();
    }();
    // The static string does not change after its first use, so callers may hold the pointer
    // without copying. It is empty when no font was found.
    return path.c_str();
}

std::unique_ptr<CDecoder> OpenDecoderWithoutMedia(SoundBytes bytes) {
    if (!bytes || bytes->empty()) return nullptr;
    if (HasMidiMagic(*bytes)) {
        // A MIDI file is only ever a MIDI file: garbage behind its magic is refused here.
        if (!LooksLikeMidi(*bytes)) return nullptr;
        auto d = std::make_unique<MidiDecoder>();
        if (d->Open(bytes)) return d;
        // MIDI data stops here even when only the sound font is missing; it is not offered to the
        // other decoder.
        return nullptr;
    }
    return OpenSndFileDecoder(std::move(bytes));
}

std::unique_ptr<CDecoder> OpenDecoder(SoundBytes bytes) {
    // The bytes are passed without a move, because the FFmpeg attempt below may still need them.
    if (auto d = OpenDecoderWithoutMedia(bytes)) return d;
    if (!bytes || bytes->empty() || HasMidiMagic(*bytes)) return nullptr;
    // This setting applies to the whole process, not just to this decoder.
    av_log_set_level(AV_LOG_QUIET);
    auto d = std::make_unique<FFmpegDecoder>();
    if (d->Open(bytes)) return d;
    return nullptr;
}

bool OpenPcmResampler(AVCodecContext *codec, SwrContext **out, int &channels, int &rate) {
    if (codec->sample_rate < 1000 || codec->sample_rate > 384000 || codec->ch_layout.nb_channels < 1)
        return false;
    // Mono stays mono, and anything wider is mixed down to stereo: 6 channels become 2.
    channels = std::min(codec->ch_layout.nb_channels, 2);
    rate = codec->sample_rate;
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, channels);
    // Input and output rates are equal, so only sample format and channel layout change. If
    // initialising fails, the allocated context stays in out for the caller to free.
    return swr_alloc_set_opts2(out, &out_layout, AV_SAMPLE_FMT_S16, rate, &codec->ch_layout,
                               codec->sample_fmt, rate, 0, nullptr) >= 0 &&
           swr_init(*out) >= 0;
}

} // namespace qx
