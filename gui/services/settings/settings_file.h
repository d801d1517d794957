#pragma once
// The user's settings file on disk: where its writes land, who may read it
// and what an interrupted write leaves behind.
#include <string>

// The file a path stands for: the path itself, or, when it is a symbolic
// link (or a chain of them), the file at its end, so that writes reach the
// link's target instead of replacing the link. A target that does not exist
// yet is still followed. A loop or an unreadable link gives the path as is.
std::string FollowLinks(const std::string& path);

// Mode 0600 for the file when it is a regular file of this user. Writes copy
// the mode of the file they replace, so this keeps every later copy private.
void MakeFilePrivate(const std::string& path);

// Mode 0700 for the folder when it is a folder of this user.
void MakeFolderPrivate(const std::string& path);

// A save writes a temporary file beside the settings file (named like it
// without its extension, followed by six letters or digits) and renames it
// over the file; a kill between the two leaves it behind, with the
// remembered login in it. Removes such files beside path: regular files of
// this user only. How many it removed.
int RemoveLeftoverSaves(const std::string& path);
