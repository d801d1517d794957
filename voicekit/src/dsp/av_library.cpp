#include "dsp/av_library.h"

#include <dlfcn.h>

#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

namespace voicekit {

namespace {

// The major versions the kit was built against: another is another ABI.
constexpr const char* kCodecLibrary = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kUtilLibrary = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool Load(AvLibrary& av) {
    void* util = dlopen(kUtilLibrary, RTLD_NOW | RTLD_LOCAL);
    void* codec = dlopen(kCodecLibrary, RTLD_NOW | RTLD_LOCAL);
    if (util == nullptr || codec == nullptr) return false;
    decltype(&av_log_set_level) set_log_level = nullptr;
    const bool bound = Bind(codec, "avcodec_find_decoder", av.avcodec_find_decoder) &&
                       Bind(codec, "avcodec_find_encoder", av.avcodec_find_encoder) &&
                       Bind(codec, "avcodec_alloc_context3", av.avcodec_alloc_context3) &&
                       Bind(codec, "avcodec_open2", av.avcodec_open2) &&
                       Bind(codec, "avcodec_free_context", av.avcodec_free_context) &&
                       Bind(codec, "avcodec_send_packet", av.avcodec_send_packet) &&
                       Bind(codec, "avcodec_receive_frame", av.avcodec_receive_frame) &&
                       Bind(codec, "avcodec_send_frame", av.avcodec_send_frame) &&
                       Bind(codec, "avcodec_receive_packet", av.avcodec_receive_packet) &&
                       Bind(codec, "av_packet_alloc", av.av_packet_alloc) &&
                       Bind(codec, "av_packet_free", av.av_packet_free) &&
                       Bind(codec, "av_packet_unref", av.av_packet_unref) &&
                       Bind(util, "av_frame_alloc", av.av_frame_alloc) &&
                       Bind(util, "av_frame_free", av.av_frame_free) &&
                       Bind(util, "av_frame_unref", av.av_frame_unref) &&
                       Bind(util, "av_frame_get_buffer", av.av_frame_get_buffer) &&
                       Bind(util, "av_frame_make_writable", av.av_frame_make_writable) &&
                       Bind(util, "av_channel_layout_default", av.av_channel_layout_default) &&
                       Bind(util, "av_log_set_level", set_log_level);
    if (!bound) return false;
    set_log_level(AV_LOG_QUIET);
    return true;
}

}  // namespace

const AvLibrary* OpenAvLibrary() {
    static AvLibrary av{};
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = Load(av); });
    return loaded ? &av : nullptr;
}

}  // namespace voicekit
