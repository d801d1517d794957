#pragma once

namespace voicekit {

// Asks the scheduler to run the calling thread ahead of ordinary work, as the
// threads that keep a call's 10 ms pace must be on a busy machine: an
// ordinary thread may wake 20 ms late there, and its packet then comes too
// late for the far end's playout. Where the system does not allow it (no
// real-time rights), the thread stays as it was. Answers whether it was
// granted.
bool AskRealtimeScheduling();

}  // namespace voicekit
