/*
 * Stands in for the voice engine by implementing all eight voicekit interfaces on one object, and
 * Interfaces() hands that object out for every slot. Calls the tests care about are written to
 * journal as text with their channel and arguments. Recorder streams, the media hook and the local
 * stream are kept in fields, so tests can drive them. Switches such as refuse_channels,
 * microphone_recording_result and largest_packet make chosen calls fail. Codec builds the entries
 * that tests place in codecs.
 */
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "media/kit_interfaces.h"

namespace telvane::media {

// A kit that journals each channel call. Its receivers bind real sockets,
// RTP and RTCP, as the kit does, so that port probing meets them.
class FakeKit : public voicekit::VEBase,
                public voicekit::VECodec,
                public voicekit::VEFile,
                public voicekit::VEDTMF,
                public voicekit::VEExternalMedia,
                public voicekit::VEEncryption,
                public voicekit::VERTP_RTCP,
                public voicekit::VEVolumeControl {
  public:
    // Closes every receiver socket still bound, so the ports are free for the next test's probe.
    ~FakeKit() override {
        for (auto& [channel, sockets] : m_receivers) Close(sockets);
    }

    // Every slot points at this same object, so the kit must outlive the KitInterfaces and any
    // context built on them.
    KitInterfaces Interfaces() {
        KitInterfaces kit;
        kit.base = this;
        kit.codec = this;
        kit.file = this;
        kit.dtmf = this;
        kit.external_media = this;
        kit.encryption = this;
        kit.rtp_rtcp = this;
        kit.volume = this;
        return kit;
    }

    std::vector<std::string> journal;
    std::vector<voicekit::CodecInst> codecs;
    // When set, CreateChannel answers -1 without journaling.
    bool refuse_channels = false;
    voicekit::OutStream* playout_recorder = nullptr;
    voicekit::OutStream* microphone_recorder = nullptr;
    // The value StartRecordingMicrophone returns. A negative value also keeps the stream from
    // being stored.
    int microphone_recording_result = 0;
    // The process last enabled through SetExternalMediaProcessing, or null after a disable.
    voicekit::MediaProcess* hook = nullptr;
    voicekit::InStream* local_stream = nullptr;
    // SetSendCodec refuses packets larger than this (error 8010).
    int largest_packet = 100000;
    // Set only when SetSendCodec refuses a codec, and LastError reports it.
    int last_error = 0;

    int Release() override { return 0; }
    int Init() override { return 0; }
    int Terminate() override { return 0; }
    int GetVersion(char*, int) override { return 0; }
    int GetNoOfChannels() override { return 0; }
    int LastError() override { return last_error; }
    // Channel numbers count up from 0 for each kit and are never reused.
    int CreateChannel() override {
        if (refuse_channels) return -1;
        Note("CreateChannel()");
        return m_next_channel++;
    }
    int DeleteChannel(int channel) override {
        // Deleting any channel drops the local stream, whichever channel it played on.
        local_stream = nullptr;
        Close(m_receivers[channel]);
        m_receivers.erase(channel);
        return Note("DeleteChannel(" + std::to_string(channel) + ")");
    }
    // Binds UDP sockets on port and port+1, as RTP and RTCP would, so probing in the same process
    // finds them taken. Any pair the channel held before is closed first. If either bind fails,
    // what was opened is closed and -1 returned, leaving the channel with no sockets. The call is
    // journaled before binding, so it appears either way.
    int SetLocalReceiver(int channel, int port, int, const char*, const char*) override {
        Note("SetLocalReceiver(" + std::to_string(channel) + "," + std::to_string(port) + ")");
        Close(m_receivers[channel]);
        std::vector<int> sockets;
        for (int p : {port, port + 1}) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            // sin_addr stays zero from the value-initialisation, which means any local address.
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(p));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                Close(sockets);
                return -1;
            }
            sockets.push_back(fd);
        }
        m_receivers[channel] = sockets;
        return 0;
    }
    int SetSendDestination(int channel, int port, const char* ip, int, int) override {
        return Note("SetSendDestination(" + std::to_string(channel) + "," + std::to_string(port) +
                    "," + ip + ")");
    }
    int StartListen(int c) override { return Note("StartListen(" + std::to_string(c) + ")"); }
    int StopListen(int c) override { return Note("StopListen(" + std::to_string(c) + ")"); }
    int StartPlayout(int c) override { return Note("StartPlayout(" + std::to_string(c) + ")"); }
    int StopPlayout(int c) override { return Note("StopPlayout(" + std::to_string(c) + ")"); }
    int StartSend(int c) override { return Note("StartSend(" + std::to_string(c) + ")"); }
    int StopSend(int c) override { return Note("StopSend(" + std::to_string(c) + ")"); }
    int SetConferenceStatus(int, bool, bool, bool) override { return 0; }

    int NumOfCodecs() override { return static_cast<int>(codecs.size()); }
    // at() throws for an index outside codecs instead of reading past the end.
    int GetCodec(int index, voicekit::CodecInst& codec) override {
        codec = codecs.at(static_cast<std::size_t>(index));
        return 0;
    }
    int SetSendCodec(int channel, const voicekit::CodecInst& codec) override {
        // Journaled before the size check, so a refused codec still shows in the journal.
        Note("SetSendCodec(" + std::to_string(channel) + "," + codec.plname + "," +
             std::to_string(codec.pltype) + "," + std::to_string(codec.pacsize) + ")");
        if (codec.pacsize > largest_packet) {
            last_error = 8010;
            return -1;
        }
        return 0;
    }
    int SetRecPayloadType(int channel, const voicekit::CodecInst& codec) override {
        return Note("SetRecPayloadType(" + std::to_string(channel) + "," + codec.plname + "," +
                    std::to_string(codec.pltype) + ")");
    }
    int SetSendCNPayloadType(int channel, int type, int) override {
        return Note("SetSendCN(" + std::to_string(channel) + "," + std::to_string(type) + ")");
    }
    int SetVADStatus(int channel, bool on, int, bool) override {
        return Note("SetVAD(" + std::to_string(channel) + "," + (on ? "on" : "off") + ")");
    }

    int StartPlayingFileLocally(int channel, const char* name, bool loop, int, float, int,
                                int) override {
        return Note("PlayFile(" + std::to_string(channel) + "," + name + "," +
                    (loop ? "loop" : "once") + ")");
    }
    // Keeps the stream so a test can read it as the kit would. StopPlayingFileLocally and
    // DeleteChannel clear it.
    int StartPlayingFileLocally(int channel, voicekit::InStream* stream, int, float, int,
                                int) override {
        local_stream = stream;
        return Note("PlayStream(" + std::to_string(channel) + ")");
    }
    int StopPlayingFileLocally(int channel) override {
        local_stream = nullptr;
        return Note("StopPlaying(" + std::to_string(channel) + ")");
    }
    int IsPlayingFileLocally(int) override { return 0; }
    // The playout and microphone recorders are stored, not journaled, so tests write frames into
    // them directly.
    int StartRecordingPlayout(int, voicekit::OutStream* stream,
                              const voicekit::CodecInst*) override {
        playout_recorder = stream;
        return 0;
    }
    int StopRecordingPlayout(int) override {
        playout_recorder = nullptr;
        return 0;
    }
    int StartRecordingMicrophone(voicekit::OutStream* stream, const voicekit::CodecInst*) override {
        if (microphone_recording_result >= 0) microphone_recorder = stream;
        return microphone_recording_result;
    }
    int StopRecordingMicrophone() override {
        microphone_recorder = nullptr;
        return 0;
    }

    int SendDTMF(int channel, int event, bool out_of_band, int length_ms,
                 int attenuation_db) override {
        return Note("SendDTMF(" + std::to_string(channel) + "," + std::to_string(event) + "," +
                    (out_of_band ? "out" : "in") + "," + std::to_string(length_ms) + "," +
                    std::to_string(attenuation_db) + ")");
    }
    int SetSendDTMFPayloadType(int channel, unsigned char type) override {
        return Note("SetDtmfType(" + std::to_string(channel) + "," + std::to_string(type) + ")");
    }
    int SetDTMFFeedbackStatus(bool, bool) override { return 0; }

    // Stores the process only when enabling. A disable clears it whatever process is passed.
    int SetExternalMediaProcessing(voicekit::ProcessingType type, int channel, bool enable,
                                   voicekit::MediaProcess* process) override {
        hook = enable ? process : nullptr;
        return Note("ExternalMedia(" + std::to_string(type) + "," + std::to_string(channel) + "," +
                    (enable ? "on" : "off") + ")");
    }

    int SetRTCPStatus(int channel, bool on) override {
        return Note("RTCP(" + std::to_string(channel) + "," + (on ? "on" : "off") + ")");
    }
    int GetRTCPStatus(int, bool&) override { return 0; }
    int SetRTCP_CNAME(int channel, const char* cname) override {
        return Note("CNAME(" + std::to_string(channel) + "," + cname + ")");
    }
    int GetRTCPStatistics(int, voicekit::CallStatistics&) override { return 0; }
    int GetRefusedPackets(int, std::uint32_t& packets) override {
        packets = 0;
        return 0;
    }

    int InitEncryption(voicekit::Encryption*) override { return 0; }
    int SetEncryptionStatus(int channel, bool enable) override {
        return Note("Encryption(" + std::to_string(channel) + "," + (enable ? "on" : "off") + ")");
    }

    int SetInputMute(int channel, bool enable) override {
        return Note("Mute(" + std::to_string(channel) + "," + (enable ? "on" : "off") + ")");
    }
    int GetInputMute(int, bool&) override { return 0; }
    int SetSpeakerVolume(unsigned int) override { return 0; }
    int GetSpeakerVolume(unsigned int&) override { return 0; }
    int SetMicVolume(unsigned int) override { return 0; }
    int GetMicVolume(unsigned int&) override { return 0; }
    int GetSpeechInputLevel(unsigned int&) override { return 0; }
    int GetSpeechOutputLevel(int, unsigned int&) override { return 0; }
    int SetChannelOutputVolumeScaling(int, float) override { return 0; }
    int GetChannelOutputVolumeScaling(int, float&) override { return 0; }

  private:
    // Every journaled call reports success through this 0.
    int Note(const std::string& call) {
        journal.push_back(call);
        return 0;
    }
    // Clears the list after closing, so a later Close or the destructor does not close the same
    // descriptors again.
    static void Close(std::vector<int>& sockets) {
        for (int fd : sockets) ::close(fd);
        sockets.clear();
    }

    int m_next_channel = 0;
    // Sockets per channel, the RTP port first, then RTCP.
    std::map<int, std::vector<int>> m_receivers;
};

// Builds a codec entry with fixed 8000 Hz, 160-sample packets and one channel, so only the type
// and the name vary.
inline voicekit::CodecInst Codec(int pltype, const char* name) {
    voicekit::CodecInst codec{};
    codec.pltype = pltype;
    // Copies at most size-1 bytes. The last byte stays zero from the value-initialisation, so a
    // long name is cut but still terminated.
    std::strncpy(codec.plname, name, sizeof codec.plname - 1);
    codec.plfreq = 8000;
    codec.pacsize = 160;
    codec.channels = 1;
    return codec;
}

}  // namespace telvane::media
