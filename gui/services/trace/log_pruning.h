#pragma once

// Delete the oldest program and engine trace files ("*.log"), respectively
// packet-capture files ("*.cap"), of g_log_directory beyond the newest keep.
// Names carry the Unix time, so plain ascending order is oldest first.
// Files that cannot be deleted stay; nothing is reported.
void PruneLogFiles(int keep);
void PruneCaptureFiles(int keep);
