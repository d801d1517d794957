#pragma once
// How the program replaces a file of its own (the settings, the call
// records, the saved account page, the log-on entry), and what a save cut
// short leaves.
//
// A save writes the whole text to a copy beside the file, named "." + the
// file's name + ".saving-" + six letters or digits, and renames it over the
// file. The saving process holds an exclusive flock(2) on the copy from
// before it writes until after the rename; the kernel drops it when the
// process ends, however it ends. A copy that still has its name and whose
// lock can be taken is therefore a leftover of a save that was cut short,
// and one whose lock is held belongs to a save under way, in this process
// or another copy of the program, whatever its lock or runtime folder.
#include <string>

// Why a save failed: the step, and the system's reason for it.
struct spSaveProblem {
    std::string step;
    std::string reason;
    bool failed() const { return !step.empty(); }
};

// Whether a save waits for the copy to reach the disk before it takes the
// file's name, so that a crash of the whole machine finds the old file or
// the new one, whole.
enum class spSaveSync { kLeaveToSystem, kBeforeRename };

// Replaces the file at path (not a symbolic link: the caller follows those)
// by bytes, as above. The copy gets mode 0600. On failure the file is as it
// was and no copy is left.
spSaveProblem SaveFileContents(const std::string& path, const std::string& bytes,
                               spSaveSync sync = spSaveSync::kLeaveToSystem);

// Removes the leftover copies of saves of path, beside it: regular files of
// this user with a copy's name whose lock is free. How many it removed.
int RemoveLeftoverSaves(const std::string& path);
