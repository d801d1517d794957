#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace voicekit {

// libavcodec and libavutil, opened when a codec first needs them: a process
// whose calls never use G.723.1 or iLBC keeps them, and the many libraries
// they pull in, out of its memory.
struct AvLibrary {
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_find_encoder) avcodec_find_encoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::avcodec_send_frame) avcodec_send_frame;
    decltype(&::avcodec_receive_packet) avcodec_receive_packet;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_frame_get_buffer) av_frame_get_buffer;
    decltype(&::av_frame_make_writable) av_frame_make_writable;
    decltype(&::av_channel_layout_default) av_channel_layout_default;
};

// The libraries, opened on the first call and kept (quiet: they would print
// what they think of a broken frame from the far end); null when they cannot
// be opened, and the codecs that need them are then unavailable.
const AvLibrary* OpenAvLibrary();

}  // namespace voicekit
