// The pictures of a show: the paths given (files, and folders whose pictures and clips are
// taken in name order), each looked at once to learn whether it can be shown, whether it is a
// still or a clip, and how long a clip lasts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Picture {
    std::filesystem::path path;
    bool clip = false;
    double clipSeconds = 0;  // a clip's length
};

struct PictureScan {
    std::vector<Picture> pictures;      // the readable ones, in the order found
    std::vector<std::string> warnings;  // one per path skipped, naming it and why
};

// Files are taken whatever their name says; a folder contributes its files whose extension
// is a picture's or a clip's (JPEG, PNG, WebP; MP4, MOV, MKV, WebM, AVI, ...), sorted by
// name, not descending into subfolders.
PictureScan FindPictures(const std::vector<std::filesystem::path>& inputs);

// Opens a file and decodes its first picture, strictly (a damaged JPEG or a truncated PNG is
// refused). Empty on success, else the reason.
std::string ProbePicture(Picture& picture);

// `pictures` in an order shuffled by `seed` (the same seed, the same order on every machine).
void ShufflePictures(std::vector<Picture>& pictures, uint64_t seed);
