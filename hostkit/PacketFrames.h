// How many frames a host may put in each media sample it hands the analyser: one range for
// every front end (the program's --packet-frames, the element's property, the Python
// functions' packet_frames).
#pragma once

// Fewer frames per packet only multiply the per-packet statistics and the time they take.
constexpr int kFewestPacketFrames = 256;
constexpr int kMostPacketFrames = 1 << 20;
// The packet size of every front end unless asked otherwise.
constexpr int kDefaultPacketFrames = 4096;
