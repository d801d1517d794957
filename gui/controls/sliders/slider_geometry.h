#pragma once
// Where a skinned slider's thumb sits and which value a press means.
// "Along" is the track direction (y of a vertical slider, x of a horizontal
// one), "across" the other.
struct spSliderGeometry {
    int along = 0;   // client size along the track (S)
    int across = 0;  // client size across it (T)
    int range = 100;
    int low_offset = 0;  // pixels at the end where the value is 0
    int high_offset = 0;
    int track_pos = -1;  // thumb centre across the track; -1 centres it
    int click_zone = 5;
    bool inverse = false;

    // Usable length L; below 1 the thumb cannot move.
    int UsableLength() const { return along - high_offset - low_offset - 1; }
    // Thumb centre along the track for a value.
    int ThumbCentre(int value) const;
    // The value a press at coordinate c along the track sets.
    int ValueAt(int c) const;
    // Whether a press at that coordinate across the track grabs the slider.
    bool Grabs(int across_coordinate) const;
    // Top-left corner of a thumb image of a by b pixels (along by across).
    int ThumbEdgeAlong(int value, int a) const { return ThumbCentre(value) - a / 2; }
    int ThumbEdgeAcross(int b) const;
};
