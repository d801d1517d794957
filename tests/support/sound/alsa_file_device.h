#pragma once
// Points ALSA (and so PortAudio) at a configuration whose playback devices
// are "sptest", which writes everything played to a file, and "sploop",
// which throws it away (neither keeps time: they take data as fast as it comes). Must run before
// the first use of PortAudio in the process.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class AlsaFileDevice {
  public:
    AlsaFileDevice() {
        m_dir = std::filesystem::temp_directory_path() / ("sp_alsa_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_output = (m_dir / "played.raw").string();
        const auto conf = (m_dir / "asoundrc").string();
        std::ofstream(conf) << "pcm.sptest {\n  type file\n  slave.pcm \"null\"\n  file \""
                            << m_output << "\"\n  format \"raw\"\n}\n"
                            << "pcm.sploop {\n  type file\n  slave.pcm \"null\"\n"
                            << "  file \"/dev/null\"\n  format \"raw\"\n}\n";
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf).c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~AlsaFileDevice() { std::filesystem::remove_all(m_dir); }

    const std::string& OutputPath() const { return m_output; }
    std::string Played() const {
        std::ifstream in(m_output, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Dir() const { return m_dir.string(); }

  private:
    std::filesystem::path m_dir;
    std::string m_output;
};
