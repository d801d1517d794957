/*
 * Ties the engine to the process-wide PacketCapture. The capture-file parameter starts or stops
 * it, and a control socket registered with fd_listen serves start, stop and query requests.
 */
#include <cerrno>

#include "base/libre.h"
#include "capture/packet_capture.h"
#include "core/engine.h"
#include "trace/trace.h"

namespace telvane {

void Engine::ApplyCaptureParameter() {
    capture::PacketCapture& capture = capture::PacketCapture::Get();
    const std::string path = m_params.Text(VRX_PARAM_CAPTURE_FILE);
    if (path.empty()) {
        capture.Stop();
    } else if (!capture.Start(path)) {
        TV_LOG(0, VRX_TRACE_DETAIL, "Packet capture into %s not started (%d)", path.c_str(), errno);
    }
}

void Engine::OpenCaptureControl() {
    // Sockets left by killed processes are cleared before this process binds its own.
    capture::RemoveStaleControlSockets();
    const std::string path = capture::ControlSocketPath();
    if (path.empty() || !m_capture_control.Open(path)) return;
    if (fd_listen(m_capture_control.fd(), FD_READ, &Engine::OnCaptureControlReadable, this) != 0) {
        m_capture_control.Close();
    }
}

void Engine::CloseCaptureControl() {
    // fd_close drops the listener while the descriptor is still open; Close then closes it and
    // removes the file.
    if (m_capture_control.fd() >= 0) fd_close(m_capture_control.fd());
    m_capture_control.Close();
}

void Engine::OnCaptureControlReadable(int, void* arg) {
    static_cast<Engine*>(arg)->m_capture_control.Serve(capture::PacketCapture::Get());
}

}  // namespace telvane
