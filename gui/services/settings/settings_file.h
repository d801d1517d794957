#pragma once
// The user's settings file on disk: where its writes land and who may read
// it.
#include <string>

// The file a path stands for: the path itself, or, when it is a symbolic
// link (or a chain of them), the file at its end, so that writes reach the
// link's target instead of replacing the link. A target that does not exist
// yet is still followed. A loop or an unreadable link gives the path as is.
std::string FollowLinks(const std::string& path);

// Mode 0600 for the file when it is a regular file of this user: a file
// that came with group or world access, and that a save cannot replace,
// is private all the same.
void MakeFilePrivate(const std::string& path);

// Mode 0700 for the folder when it is a folder of this user.
void MakeFolderPrivate(const std::string& path);
