/*
 * Converts between slider values and pixel positions along the track, and decides whether a press
 * across it grabs the thumb. ValueAt undoes ThumbCentre, both rounding to nearest, and the inverse
 * flag measures from the far end.
 */
#include "sliders/slider_geometry.h"

#include <cstdlib>

int spSliderGeometry::ThumbCentre(int value) const {
    const int length = UsableLength();
    // With along 110, low offset 5 and high offset 4, L = 100; value 37 in range 100 gives d = 37,
    // so centre 42, or 110 - 1 - 5 - 37 = 67 when inverse.
    const int d = (length > 0 && range > 0)
                      ? static_cast<int>(static_cast<double>(length) * value / range + 0.5)
                      : 0;
    return inverse ? along - 1 - low_offset - d : low_offset + d;
}

// c is first clamped into the track, so presses past either end give 0 or the range; c = 42 gives
// (37 × 100) / 100 = 37, and inverse c = 67 gives 37 too.
int spSliderGeometry::ValueAt(int c) const {
    const int length = UsableLength();
    if (length <= 0 || range <= 0) return 0;
    if (!inverse) {
        if (c < low_offset) c = low_offset;
        if (c >= along - high_offset) c = along - high_offset - 1;
        return static_cast<int>(static_cast<double>((c - low_offset) * range) / length + 0.5);
    }
    if (c < high_offset) c = high_offset;
    if (c >= along - low_offset) c = along - low_offset - 1;
    return static_cast<int>(static_cast<double>((along - low_offset - c - 1) * range) / length +
                            0.5);
}

bool spSliderGeometry::Grabs(int across_coordinate) const {
    // A track position of -1 means the middle across the client area.
    const int reference = track_pos == -1 ? across / 2 : track_pos;
    return std::abs(across_coordinate - reference) <= click_zone;
}

int spSliderGeometry::ThumbEdgeAcross(int b) const {
    // Either way the thumb is centred on the track line.
    return track_pos == -1 ? (across - b) / 2 : track_pos - b / 2;
}
