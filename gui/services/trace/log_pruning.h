#pragma once

// Delete the oldest program and engine trace files ("*.log"), respectively
// packet-capture files ("*.cap"), of g_log_directory beyond the newest keep.
// Only names the program writes count ("GUI1700000000.log",
// "GUI1700000000_1.log", "GUI1700000000ENGINE.log", "CALL1700000000.cap",
// "257.cap"); other files are never touched.
// Names carry the Unix time, so plain ascending order is oldest first.
// Files that cannot be deleted stay; nothing is reported.
void PruneLogFiles(int keep);
void PruneCaptureFiles(int keep);
// True while g_log_directory holds a trace or capture file of ours: what
// PruneLogFiles(0) and PruneCaptureFiles(0) would delete.
bool HasLogOrCaptureFiles();
