// Rendering the figure speaking its clip into a video file with FFmpeg's libraries: the
// window's own animation step, mouth and drawing into SDL's software renderer, 30 frames a
// second, encoded on a thread of its own while the next frames are drawn.
#include "render.h"

#include "app.h"
#include "draw.h"
#include "fail.h"
#include "figure.h"
#include "figures.h"
#include "options.h"
#include "parts.h"
#include "script.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

static const int FPS = 30;
static const int RATE = 48000;         // every format's sound: Opus takes nothing else
static const int TILEW = 128;          // the frame is converted in tiles, and only the tiles
static const int TILEH = 16;           // the figure covers: the rest is background
static const int SLOTS = 3;            // frames between the drawing and the encoding thread
static const int SAMPLES = RATE / FPS; // sound per frame

struct Codecs {
    const char *format, *video, *audio;
    AVPixelFormat pixels, alpha; // the video's pixel format, opaque and transparent
};

// In the order of Video.
static const Codecs CODECS[] = {
    {"mp4", "libx264", "aac", AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE},
    {"webm", "libvpx-vp9", "libopus", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVA420P},
    {"mov", "prores_ks", "pcm_s16le", AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUVA444P10LE},
};

// One output stream: its encoder and the timestamp of its next frame (in frames or samples).
struct Output {
    AVStream *stream;
    AVCodecContext *codec;
    AVFrame *frame; // the sound's one frame, reused
    int64_t next;
};

struct Render {
    AVFormatContext *format;
    Output video, audio;
    AVPacket *packet;
    SDL_Surface *surface;
    Uint32 clear;        // the background as a pixel of the surface
    Uint32 plain[TILEW]; // a tile's row of background
    SwsContext *tile;
    SwrContext *convert;
    AVFrame *background; // the background alone, in the video's pixel format
    AVFrame *slot[SLOTS];
    char *drawnon; // per slot and tile: the figure was converted into it
    int tilesx, tilesy;
    Sint16 *sound; // the clip at RATE, cut to the video's length; silence follows it
    int64_t soundlength;
    std::string temporary; // written there, renamed to the file once whole
    bool opened;

    std::mutex lock;
    std::condition_variable changed;
    int64_t drawn, encoded; // frames handed to the encoder, frames it is done with
    bool finished;          // no more frames come
    int error;              // the first failure: FFmpeg's code and what was being done
    const char *failed;
};

static Render r;
static volatile sig_atomic_t interrupted;

static void interrupt(int) {
    interrupted = 1;
}

// Records the first failure; returns false.
static bool failure(int error, const char *what) {
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.failed) {
        r.error = error;
        r.failed = what;
    }
    r.changed.notify_all();
    return false;
}

static bool hasfailed() {
    std::lock_guard<std::mutex> hold(r.lock);
    return r.failed != nullptr;
}

// The length in frames: --seconds, else the clip's, rounded up to a whole frame.
int renderframes(double seconds, long long samples, int freq) {
    if (seconds >= 0) return (int)std::ceil(seconds * FPS - 1e-9);
    if (freq <= 0) return 1;
    long long frames = (samples * FPS + freq - 1) / freq;
    return frames < 1 ? 1 : frames > INT_MAX ? INT_MAX : (int)frames;
}

// Turns colours that blending left premultiplied by alpha back into straight ones, so that the
// colour conversion does not darken the edges.
void unpremultiply(Uint32 *pixels, int count) {
    for (int i = 0; i < count; i++) {
        Uint32 p = pixels[i];
        Uint32 a = p >> 24;
        if (a == 0 || a == 255) continue;
        Uint32 c[3] = {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF};
        for (Uint32 &v : c) v = (v * 255 + a / 2) / a > 255 ? 255 : (v * 255 + a / 2) / a;
        pixels[i] = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
}

// --- sound, encoding and muxing ------------------------------------------------------------

// Keeps room for `length` samples of sound at RATE: the clip's, unless a script starts another.
static bool keepsound(int64_t length) {
    if (!script.voices) { // what follows the clip is silence, made as it is encoded
        int64_t clip =
            ((int64_t)(window.audiolength / 2) * RATE + window.wavspec.freq - 1) / window.wavspec.freq;
        length = std::min(length, clip + 1);
    }
    r.soundlength = length;
    r.sound = (Sint16 *)av_calloc(length > 0 ? length : 1, sizeof(Sint16));
    if (!r.sound) return failure(AVERROR(ENOMEM), "keep the sound");
    return true;
}

// The clip as the program plays it (16-bit mono at its own rate) at RATE, from sample `at` of
// the sound kept on; silence after it. A clip a script starts cuts the one before short.
static bool resampleclip(int64_t at) {
    int samples = window.audiolength / 2;
    if (at >= r.soundlength) return true;
    int64_t length = r.soundlength - at;
    memset(r.sound + at, 0, (size_t)length * sizeof(Sint16));
    if (samples == 0) return true;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *swr = nullptr;
    int error = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, RATE, &mono, AV_SAMPLE_FMT_S16,
                                    window.wavspec.freq, 0, nullptr);
    if (error >= 0) error = swr_init(swr);
    int64_t done = 0;
    const Uint8 *in = window.audio;
    Uint8 *out = (Uint8 *)(r.sound + at);
    int room = length > INT_MAX ? INT_MAX : (int)length;
    if (error >= 0) error = swr_convert(swr, &out, room, &in, samples);
    if (error >= 0 && error < room) { // what the resampler holds back, up to the length
        done = error;
        out = (Uint8 *)(r.sound + at + done);
        error = swr_convert(swr, &out, room - (int)done, nullptr, 0);
    }
    swr_free(&swr);
    if (error < 0) return failure(error, "resample the clip");
    return true;
}

// Sends a frame (null: flush) to the stream's encoder and writes every packet it gives back.
static bool sendframe(Output &o, AVFrame *frame) {
    int error = avcodec_send_frame(o.codec, frame);
    if (error < 0) return failure(error, "encode");
    while (true) {
        error = avcodec_receive_packet(o.codec, r.packet);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return true;
        if (error < 0) return failure(error, "encode");
        // FFmpeg 5.1's video encoders leave the duration at 0, which loses the last frame.
        if (&o == &r.video && r.packet->duration == 0) r.packet->duration = 1;
        // Writing the header may have changed the stream's time base.
        av_packet_rescale_ts(r.packet, o.codec->time_base, o.stream->time_base);
        r.packet->stream_index = o.stream->index;
        error = av_interleaved_write_frame(r.format, r.packet);
        if (error < 0) return failure(error, "write");
    }
}

// Encodes the sound up to sample `until` in whole frames; the rest waits for more, unless this
// is the end (an encoder pads a short frame with silence, which only the last may have).
static bool encodesound(int64_t until, bool end) {
    Output &o = r.audio;
    int size = o.frame->nb_samples;
    while (o.next < until && (end || o.next + size <= until)) {
        int n = (int)(until - o.next < size ? until - o.next : size);
        // The frame can still be held by the encoder only if it keeps frames: then it is copied.
        int error = av_frame_make_writable(o.frame);
        if (error < 0) return failure(error, "encode the sound");
        int64_t left = r.soundlength - o.next; // of the clip
        int heard = left <= 0 ? 0 : left < n ? (int)left : n;
        const Uint8 *in = (const Uint8 *)(r.sound + o.next);
        if (heard > 0 && swr_convert(r.convert, o.frame->data, heard, &in, heard) != heard)
            return failure(AVERROR(EINVAL), "convert the sound");
        av_samples_set_silence(o.frame->data, heard, n - heard, 1, (AVSampleFormat)o.frame->format);
        o.frame->nb_samples = n;
        o.frame->pts = o.next;
        o.next += n;
        bool sent = sendframe(o, o.frame);
        o.frame->nb_samples = size;
        if (!sent) return false;
    }
    return true;
}

// The encoding thread: takes the frames in order as they are drawn, with the sound up to each
// frame's end, until no more come.
static void encodeall() {
    for (int64_t k = 0;; k++) {
        AVFrame *frame;
        {
            std::unique_lock<std::mutex> hold(r.lock);
            r.changed.wait(hold, [k] { return r.drawn > k || r.finished || r.failed; });
            if (r.failed || r.drawn <= k) return;
            frame = r.slot[k % SLOTS];
        }
        frame->pts = k;
        if (!sendframe(r.video, frame)) return;
        if (!encodesound((k + 1) * SAMPLES, false)) return;
        std::lock_guard<std::mutex> hold(r.lock);
        r.encoded = k + 1;
        r.changed.notify_all();
    }
}

// --- the picture ---------------------------------------------------------------------------

// Bytes per pixel in plane p of a planar format.
static int planestep(const AVPixFmtDescriptor *d, int p) {
    for (int c = 0; c < d->nb_components; c++)
        if (d->comp[c].plane == p) return d->comp[c].step;
    return 0;
}

// Points `data` at pixel (x, y) of every plane of a frame.
static void planesat(const AVFrame *frame, int x, int y, Uint8 *data[4]) {
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get((AVPixelFormat)frame->format);
    for (int p = 0; p < 4; p++) {
        data[p] = nullptr;
        if (!frame->data[p]) continue;
        int step = planestep(d, p);
        bool chroma = p == 1 || p == 2;
        int px = chroma ? x >> d->log2_chroma_w : x;
        int py = chroma ? y >> d->log2_chroma_h : y;
        data[p] = frame->data[p] + (ptrdiff_t)py * frame->linesize[p] + px * step;
    }
}

// Row y of the surface.
static Uint32 *surfacerow(int y) {
    return (Uint32 *)((Uint8 *)r.surface->pixels + (ptrdiff_t)y * r.surface->pitch);
}

// Converts tile (tx, ty) of the surface into the frame.
static bool converttile(AVFrame *frame, int tx, int ty) {
    int x = tx * TILEW, y = ty * TILEH;
    const Uint8 *src = (const Uint8 *)(surfacerow(y) + x);
    Uint8 *dst[4];
    planesat(frame, x, y, dst);
    return sws_scale(r.tile, &src, &r.surface->pitch, 0, TILEH, dst, frame->linesize) == TILEH;
}

// Puts the background back into tile (tx, ty) of the frame.
static void cleartile(AVFrame *frame, int tx, int ty) {
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get((AVPixelFormat)frame->format);
    Uint8 *dst[4], *src[4];
    planesat(frame, tx * TILEW, ty * TILEH, dst);
    planesat(r.background, tx * TILEW, ty * TILEH, src);
    for (int p = 0; p < 4 && dst[p]; p++) {
        bool chroma = p == 1 || p == 2;
        int rows = chroma ? TILEH >> d->log2_chroma_h : TILEH;
        int width = chroma ? TILEW >> d->log2_chroma_w : TILEW;
        int step = planestep(d, p);
        for (int row = 0; row < rows; row++)
            memcpy(dst[p] + (ptrdiff_t)row * frame->linesize[p],
                   src[p] + (ptrdiff_t)row * r.background->linesize[p], (size_t)width * step);
    }
}

// Whether tile (tx, ty) of the surface holds anything but background.
static bool figurein(int tx, int ty) {
    for (int y = ty * TILEH; y < (ty + 1) * TILEH; y++)
        if (memcmp(surfacerow(y) + tx * TILEW, r.plain, sizeof r.plain) != 0) return true;
    return false;
}

// Hands the surface, as drawn, to the encoder as frame k: converts the tiles the figure covers
// into a free slot and puts the background back where it covered them in the slot's last use.
static bool handover(int64_t k) {
    {
        std::unique_lock<std::mutex> hold(r.lock);
        r.changed.wait(hold, [k] { return k - r.encoded < SLOTS || r.failed; });
        if (r.failed) return false;
    }
    int s = (int)(k % SLOTS);
    AVFrame *frame = r.slot[s];
    // A frame-threaded encoder may still hold the slot's pictures; then they are copied.
    int error = av_frame_make_writable(frame);
    if (error < 0) return failure(error, "keep a frame");
    char *drawnon = r.drawnon + (ptrdiff_t)s * r.tilesx * r.tilesy;
    for (int ty = 0; ty < r.tilesy; ty++) {
        for (int tx = 0; tx < r.tilesx; tx++) {
            char &was = drawnon[ty * r.tilesx + tx];
            bool is = figurein(tx, ty);
            if (is) {
                if (options.transparent)
                    for (int y = ty * TILEH; y < (ty + 1) * TILEH; y++)
                        unpremultiply(surfacerow(y) + tx * TILEW, TILEW);
                if (!converttile(frame, tx, ty))
                    return failure(AVERROR(EINVAL), "convert a frame's colours");
            } else if (was) {
                cleartile(frame, tx, ty);
            }
            was = is;
        }
    }
    std::lock_guard<std::mutex> hold(r.lock);
    r.drawn = k + 1;
    r.changed.notify_all();
    return true;
}

// --- opening and closing -------------------------------------------------------------------

static AVCodecContext *opencodec(const char *name) {
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        failure(AVERROR_ENCODER_NOT_FOUND, name);
        return nullptr;
    }
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (!c) failure(AVERROR(ENOMEM), name);
    return c;
}

static bool addstream(Output &o, AVDictionary **settings) {
    if (r.format->oformat->flags & AVFMT_GLOBALHEADER)
        o.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int error = avcodec_open2(o.codec, o.codec->codec, settings);
    av_dict_free(settings);
    if (error < 0) return failure(error, o.codec->codec->name);
    o.stream = avformat_new_stream(r.format, nullptr);
    if (!o.stream) return failure(AVERROR(ENOMEM), "add a stream");
    o.stream->time_base = o.codec->time_base;
    error = avcodec_parameters_from_context(o.stream->codecpar, o.codec);
    if (error < 0) return failure(error, "add a stream");
    return true;
}

static bool openvideo(int format) {
    const Codecs &c = CODECS[format];
    r.video.codec = opencodec(c.video);
    AVCodecContext *v = r.video.codec;
    if (!v) return false;
    v->width = SCREENWIDTH;
    v->height = SCREENHEIGHT;
    v->time_base = AVRational{1, FPS};
    v->framerate = AVRational{FPS, 1};
    v->pix_fmt = options.transparent ? c.alpha : c.pixels;
    v->thread_count = 0; // automatic, as the ffmpeg program has it; libavcodec's default is one
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    AVDictionary *settings = nullptr;
    switch (format) {
    case MP4:
        av_dict_set(&settings, "preset", "veryfast", 0);
        av_dict_set(&settings, "crf", "23", 0);
        break;
    case WEBM: // constant quality; "good" at its faster speeds, rows in parallel
        v->bit_rate = 0;
        av_dict_set(&settings, "crf", "32", 0);
        av_dict_set(&settings, "deadline", "good", 0);
        av_dict_set(&settings, "cpu-used", "5", 0);
        av_dict_set(&settings, "row-mt", "1", 0);
        break;
    case MOV:
        av_dict_set(&settings, "profile", "4444", 0);
        av_dict_set(&settings, "vendor", "apl0", 0);
        break;
    }
    return addstream(r.video, &settings);
}

static bool openaudio(const Codecs &c) {
    r.audio.codec = opencodec(c.audio);
    AVCodecContext *a = r.audio.codec;
    if (!a) return false;
    const AVCodec *codec = a->codec;
    a->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    a->sample_rate = RATE;
    a->time_base = AVRational{1, RATE};
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&a->ch_layout, &mono);
    if (codec->id == AV_CODEC_ID_AAC) a->bit_rate = 128000;
    if (codec->id == AV_CODEC_ID_OPUS) a->bit_rate = 96000;
    AVDictionary *settings = nullptr;
    if (!addstream(r.audio, &settings)) return false;
    // AAC's and Opus's priming is the muxers' business: the timestamps start at 0.
    int size = a->frame_size > 0 ? a->frame_size : 1024;
    r.audio.frame = av_frame_alloc();
    if (!r.audio.frame) return failure(AVERROR(ENOMEM), "allocate a frame");
    r.audio.frame->format = a->sample_fmt;
    r.audio.frame->sample_rate = RATE;
    r.audio.frame->nb_samples = size;
    av_channel_layout_copy(&r.audio.frame->ch_layout, &mono);
    int error = av_frame_get_buffer(r.audio.frame, 0);
    if (error < 0) return failure(error, "allocate a frame");
    error = swr_alloc_set_opts2(&r.convert, &mono, a->sample_fmt, RATE, &mono, AV_SAMPLE_FMT_S16,
                                RATE, 0, nullptr);
    if (error >= 0) error = swr_init(r.convert);
    if (error < 0) return failure(error, "convert the sound");
    return true;
}

// The frames the pictures are converted into, each starting as the background.
static bool openpictures() {
    AVPixelFormat pixels = r.video.codec->pix_fmt;
    r.tile = sws_getContext(TILEW, TILEH, AV_PIX_FMT_BGRA, TILEW, TILEH, pixels, SWS_BILINEAR,
                            nullptr, nullptr, nullptr);
    if (!r.tile) return failure(AVERROR(EINVAL), "convert the colours");
    // BT.709, full-range RGB into limited-range YUV, as the streams are tagged.
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(r.tile, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    if (SCREENWIDTH % TILEW || SCREENHEIGHT % TILEH)
        return failure(AVERROR(EINVAL), "divide the frame into tiles");
    r.tilesx = SCREENWIDTH / TILEW;
    r.tilesy = SCREENHEIGHT / TILEH;
    r.drawnon = (char *)av_calloc((size_t)SLOTS * r.tilesx * r.tilesy, 1);
    r.background = av_frame_alloc();
    if (!r.drawnon || !r.background) return failure(AVERROR(ENOMEM), "allocate a frame");
    r.background->format = pixels;
    r.background->width = SCREENWIDTH;
    r.background->height = SCREENHEIGHT;
    int error = av_frame_get_buffer(r.background, 0);
    if (error < 0) return failure(error, "allocate a frame");
    SDL_FillRect(r.surface, nullptr, r.clear);
    for (Uint32 &p : r.plain) p = r.clear;
    for (int ty = 0; ty < r.tilesy; ty++)
        for (int tx = 0; tx < r.tilesx; tx++)
            if (!converttile(r.background, tx, ty))
                return failure(AVERROR(EINVAL), "convert the colours");
    for (AVFrame *&slot : r.slot) {
        slot = av_frame_alloc();
        if (!slot) return failure(AVERROR(ENOMEM), "allocate a frame");
        slot->format = pixels;
        slot->width = SCREENWIDTH;
        slot->height = SCREENHEIGHT;
        error = av_frame_get_buffer(slot, 0);
        if (error >= 0) error = av_frame_copy(slot, r.background);
        if (error < 0) return failure(error, "allocate a frame");
    }
    return true;
}

// Opens the output: a temporary file beside the video, renamed to it once it is whole.
static bool openoutput() {
    int format = videoformat(options.render);
    const Codecs &c = CODECS[format];
    int error = avformat_alloc_output_context2(&r.format, nullptr, c.format, nullptr);
    if (error < 0) return failure(error, "choose the format");
    if (!openvideo(format) || !openaudio(c) || !openpictures()) return false;
    std::string path = options.render;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) return failure(AVERROR(errno), "create");
    r.temporary = pattern;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask); // as a file the program created plainly
    close(fd);
    error = avio_open(&r.format->pb, ("file:" + r.temporary).c_str(), AVIO_FLAG_WRITE);
    if (error < 0) return failure(error, "create");
    r.opened = true;
    error = avformat_write_header(r.format, nullptr);
    if (error < 0) return failure(error, "write");
    return true;
}

// Flushes the encoders and writes the end of the file.
static bool finish() {
    if (!encodesound(r.encoded * SAMPLES, true)) return false;
    if (!sendframe(r.video, nullptr) || !sendframe(r.audio, nullptr)) return false;
    int error = av_write_trailer(r.format);
    if (error < 0) return failure(error, "write");
    error = avio_closep(&r.format->pb);
    r.opened = false;
    if (error < 0) return failure(error, "write");
    if (rename(r.temporary.c_str(), options.render) != 0) return failure(AVERROR(errno), "create");
    r.temporary.clear();
    return true;
}

static void closeall() {
    if (r.opened) avio_closep(&r.format->pb);
    if (!r.temporary.empty()) unlink(r.temporary.c_str());
    for (AVFrame *&slot : r.slot) av_frame_free(&slot);
    av_frame_free(&r.background);
    av_freep(&r.drawnon);
    sws_freeContext(r.tile);
    swr_free(&r.convert);
    av_frame_free(&r.audio.frame);
    avcodec_free_context(&r.audio.codec);
    avcodec_free_context(&r.video.codec);
    avformat_free_context(r.format);
    av_packet_free(&r.packet);
    av_freep(&r.sound);
    releaseassets();
    SDL_FreeSurface(r.surface);
}

// --- progress ------------------------------------------------------------------------------

static double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bar on a terminal: percent, frames and time left.
static void progress(int64_t done, int64_t frames, double elapsed) {
    const int WIDTH = 30;
    int filled = (int)(done * WIDTH / frames);
    char bar[WIDTH + 1];
    for (int i = 0; i < WIDTH; i++) bar[i] = i < filled ? '#' : '-';
    bar[WIDTH] = 0;
    double left = done ? elapsed / done * (frames - done) : 0;
    fprintf(stderr, "\r[%s] %3d%%  %lld/%lld frames  %d:%02d left ", bar,
            (int)(done * 100 / frames), (long long)done, (long long)frames, (int)left / 60,
            (int)left % 60);
}

// --- the render ----------------------------------------------------------------------------

int render(Apply apply) {
    auto start = std::chrono::steady_clock::now();
    options.mute = true;            // the sound goes into the file
    av_log_set_level(AV_LOG_QUIET); // a failure is the one line below
    // Drawn as the window draws: smoothly turned sprites, into an ARGB surface (the textures'
    // own format, which copies fastest).
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    r.surface =
        SDL_CreateRGBSurfaceWithFormat(0, SCREENWIDTH, SCREENHEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    if (r.surface) window.renderer = SDL_CreateSoftwareRenderer(r.surface);
    if (!window.renderer) {
        fprintf(stderr, "figure: cannot make a %d x %d software renderer: %s\n", SCREENWIDTH,
                SCREENHEIGHT, SDL_GetError());
        SDL_FreeSurface(r.surface);
        return 1;
    }
    loadassets();
    posefigure();
    r.clear = options.transparent ? 0 : 0xFF000000u | options.background;

    int frames = renderframes(options.seconds, window.audiolength / 2, window.wavspec.freq);
    if (options.seconds < 0 && !script.cues.empty()) {
        // The sound to its end (the last clip the script starts cuts the ones before it short),
        // or a second past the script's last line, whichever is later.
        if (script.voices) frames = renderframes(script.voiceend / 1000.0, 0, 0);
        frames = std::max(frames, renderframes((script.last + 1000) / 1000.0, 0, 0));
    }
    struct sigaction action = {}, previous;
    action.sa_handler = interrupt;
    sigaction(SIGINT, &action, &previous);
    r.packet = av_packet_alloc();
    bool ok = r.packet ? true : failure(AVERROR(ENOMEM), "allocate a packet");
    ok = ok && keepsound((int64_t)frames * SAMPLES) && resampleclip(0) && openoutput();

    std::thread encoder;
    int64_t k = 0;
    if (ok) {
        encoder = std::thread(encodeall);
        bool bar = isatty(2);
        double shown = -1;
        // The window's loop: the clock starts at the clip's first values, then reads the time.
        window.audiocurrentpoint = 500;
        audiostart = 0;
        for (; k < frames && !interrupted; k++) {
            Uint32 clock = (Uint32)(k * 1000 / FPS);
            const Uint8 *voice = window.audio;
            playscript(script, clock, clock, apply);
            if (window.audio != voice && !resampleclip(k * SAMPLES)) break; // a new clip from here
            animate();
            calcface();
            draw();
            if (!handover(k)) break;
            advanceclip(audiostart, (Uint32)((k + 1) * 1000 / FPS));
            double elapsed = since(start);
            if (bar && elapsed - shown >= 0.25) {
                progress(k + 1, frames, elapsed);
                shown = elapsed;
            }
        }
        {
            std::lock_guard<std::mutex> hold(r.lock);
            r.finished = true;
            r.changed.notify_all();
        }
        encoder.join();
        if (bar) fputs("\r\033[K", stderr);
        if (interrupted && r.encoded == 0 && !hasfailed()) {
            fputs("figure: interrupted before the first frame: nothing was written\n", stderr);
            closeall();
            return 130;
        }
        ok = !hasfailed() && finish();
    }
    sigaction(SIGINT, &previous, nullptr);
    if (!ok) {
        char reason[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(r.error, reason, sizeof reason);
        fprintf(stderr, "figure: cannot render %s: %s: %s. Nothing was written\n",
                quote(options.render).c_str(), r.failed, reason);
        closeall();
        return 1;
    }
    double took = since(start), seconds = (double)r.encoded / FPS;
    fprintf(stderr, "figure: %s%lld frames, %.2f s of video, in %.2f s: %.1f x real time, %s\n",
            interrupted ? "interrupted: " : "", (long long)r.encoded, seconds, took, seconds / took,
            options.render);
    closeall();
    return interrupted ? 130 : 0;
}
