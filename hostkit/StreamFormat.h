// The PCM a session takes: interleaved signed 16-bit samples, one or two channels.
#pragma once

struct StreamFormat {
    int rate = 0;      // frames per second
    int channels = 0;  // 1 or 2
};
