/*
 * Loads libavcodec and libavutil at run time and fills an AvLibrary with pointers to the functions
 * the libavcodec-based codecs call. OpenAvLibrary passes Load to LoadOnce. Load answers false if
 * either library or any symbol cannot be found.
 */
#include "dsp/av_library.h"

#include <dlfcn.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

#include "runtime_library.h"

namespace voicekit {

namespace {

// The major versions the kit was built against: another is another ABI.
constexpr const char* kCodecLibrary = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kUtilLibrary = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

bool Load(AvLibrary& av) {
    // RTLD_NOW resolves every undefined symbol at open, so a mismatched library fails here instead
    // of at a later call. RTLD_LOCAL keeps their symbols out of the lookup for libraries loaded
    // afterwards.
    void* util = dlopen(kUtilLibrary, RTLD_NOW | RTLD_LOCAL);
    void* codec = dlopen(kCodecLibrary, RTLD_NOW | RTLD_LOCAL);
    if (util == nullptr || codec == nullptr) return false;
    decltype(&av_log_set_level) set_log_level = nullptr;
    // The chain stops at the first missing symbol, which leaves later fields of av unset and only
    // false reaches the caller. The log setter is held in a local because it is used once below
    // and never stored.
    const bool bound =
        BindSymbol(codec, "avcodec_find_decoder", av.avcodec_find_decoder) &&
        BindSymbol(codec, "avcodec_find_encoder", av.avcodec_find_encoder) &&
        BindSymbol(codec, "avcodec_alloc_context3", av.avcodec_alloc_context3) &&
        BindSymbol(codec, "avcodec_open2", av.avcodec_open2) &&
        BindSymbol(codec, "avcodec_free_context", av.avcodec_free_context) &&
        BindSymbol(codec, "avcodec_send_packet", av.avcodec_send_packet) &&
        BindSymbol(codec, "avcodec_receive_frame", av.avcodec_receive_frame) &&
        BindSymbol(codec, "avcodec_send_frame", av.avcodec_send_frame) &&
        BindSymbol(codec, "avcodec_receive_packet", av.avcodec_receive_packet) &&
        BindSymbol(codec, "av_packet_alloc", av.av_packet_alloc) &&
        BindSymbol(codec, "av_packet_free", av.av_packet_free) &&
        BindSymbol(codec, "av_packet_unref", av.av_packet_unref) &&
        BindSymbol(util, "av_frame_alloc", av.av_frame_alloc) &&
        BindSymbol(util, "av_frame_free", av.av_frame_free) &&
        BindSymbol(util, "av_frame_unref", av.av_frame_unref) &&
        BindSymbol(util, "av_frame_get_buffer", av.av_frame_get_buffer) &&
        BindSymbol(util, "av_frame_make_writable", av.av_frame_make_writable) &&
        BindSymbol(util, "av_channel_layout_default", av.av_channel_layout_default) &&
        BindSymbol(util, "av_log_set_level", set_log_level);
    if (!bound) return false;
    // av_log_set_level is process-wide, so the libraries stay quiet for every later codec opened
    // through this table.
    set_log_level(AV_LOG_QUIET);
    return true;
}

}  // namespace

const AvLibrary* OpenAvLibrary() {
    return LoadOnce<AvLibrary, Load>();
}

}  // namespace voicekit
