#pragma once

#include <sndfile.h>

// libsndfile, opened when a sound file is first read or written: a run that
// plays and records no file keeps it, and the Vorbis, FLAC, Opus and MPEG
// libraries it pulls in (about 0.8 MB resident), out of its memory.
struct SndfileLibrary {
    decltype(&::sf_open) open;
    decltype(&::sf_close) close;
    decltype(&::sf_readf_short) readf_short;
    decltype(&::sf_writef_short) writef_short;
    decltype(&::sf_seek) seek;
    decltype(&::sf_strerror) strerror;
};

// The library, opened on the first call and kept; null when it or one of its
// entry points is missing, and then no sound file opens.
const SndfileLibrary* OpenSndfileLibrary();
