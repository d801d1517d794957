#pragma once

namespace telvane {

// Probes ports from `first` upward until one binds (socket of the
// transport's kind on all interfaces, bound port read back, closed again).
// First 0: the system chooses. Probing stops after `last`, since a port
// above the range's maximum would be refused anyway. Returns the port, or -1
// when none binds.
int ProbeSipPort(int first, int last, bool stream);

}  // namespace telvane
