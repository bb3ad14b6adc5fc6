#include "ShotPictures.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// A clip spares its first and last this many seconds once it is long enough for a shot
// beside them: they are where a camera starts and stops.
constexpr double kSparedSeconds = 1.0;
// How far a shot's zoom goes: from the whole frame to this scale, or back.
constexpr double kZoomScale = 1.12;

ZoomPan PickZoomPan(std::mt19937_64& engine) {
    // Zoom in or out towards one of nine anchor points of the picture.
    const bool zoomIn = engine() % 2 == 0;
    const double anchorX = double(engine() % 3) / 2.0;  // 0, 0.5 or 1: left, middle, right
    const double anchorY = double(engine() % 3) / 2.0;
    ZoomPan zoom;
    const double scale = kZoomScale;
    // The scaled picture still covers the frame: its top left moves by up to scale - 1.
    const double x = -(scale - 1.0) * anchorX;
    const double y = -(scale - 1.0) * anchorY;
    if (zoomIn) {
        zoom.endX = x, zoom.endY = y, zoom.endScale = scale;
    } else {
        zoom.startX = x, zoom.startY = y, zoom.startScale = scale;
    }
    return zoom;
}

}  // namespace

int64_t ClipFrames(double seconds, const FrameRate& rate) {
    return std::max<int64_t>(1, int64_t(std::floor(seconds * rate.Fps() + 1e-9)));
}

void AssignPictures(std::vector<Shot>& shots, const std::vector<Picture>& pictures,
                    const FrameRate& rate, const ShotLook& look) {
    if (pictures.empty()) return;
    std::vector<int64_t> nextClipFrame(pictures.size(), -1);
    std::mt19937_64 engine(look.seed);
    for (size_t i = 0; i < shots.size(); ++i) {
        Shot& shot = shots[i];
        shot.picture = i % pictures.size();
        const Picture& picture = pictures[shot.picture];
        if (picture.clip) {
            const int64_t length = ClipFrames(picture.clipSeconds, rate);
            const int64_t spare = rate.FrameAt(kSparedSeconds);
            const bool spared = length - 2 * spare >= shot.frames;
            const int64_t first = spared ? spare : 0;
            const int64_t last = spared ? length - spare : length;  // one past the usable end
            int64_t& next = nextClipFrame[shot.picture];
            if (next < first || next + shot.frames > last) next = first;
            shot.clipFirstFrame = next;
            next += shot.frames;
        }
        shot.zoom = look.zoom;
        if (look.zoom) shot.zoomPan = PickZoomPan(engine);
    }
}
