// A file name for each song of a stream: the name may hold one "%d" (or "%0Nd"), replaced by
// the song's index from 0, as multifilesink's location does; "%%" stands for a percent sign.
// Nothing else may follow a '%', so that a name is never used as a printf format.
#pragma once

#include <optional>
#include <string>

class SongLocation {
  public:
    // The pattern, or nothing with `why` set when it holds another '%' directive or more
    // than one index.
    static std::optional<SongLocation> Parse(const std::string& pattern, std::string& why);

    bool HasIndex() const { return m_hasIndex; }
    // The file name of song `index`.
    std::string For(int index) const;

  private:
    std::string m_before, m_after;  // with "%%" already made single
    bool m_hasIndex = false;
    int m_width = 0;  // digits, padded with zeros
};
