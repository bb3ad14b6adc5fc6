/*
 * Writes the title line: the file name, then duration and tempo in a muted colour. The details are
 * measured first and keep their full width, so a long name is what gets shortened.
 */
#include <cairo.h>

#include "plot/PlotCairo.h"
#include "plot/PlotPainters.h"
#include "plot/PlotText.h"

namespace {

constexpr double kLeft = 10.0;
constexpr double kRight = 16.0;

// Drops whole UTF-8 characters from the end until the name with an ellipsis fits.
std::string FitName(cairo_t* cr, std::string name, double maxWidth) {
    if (TextWidth(cr, name, plotstyle::kTitleSize, true) <= maxWidth) {
        return name;
    }
    while (!name.empty()) {
        // Continuation bytes have the form 10xxxxxx; for a two-byte character this removes the
        // second byte and the line below the first. The size check leaves a byte for that final
        // pop_back.
        while ((static_cast<unsigned char>(name.back()) & 0xC0) == 0x80 && name.size() > 1) {
            name.pop_back();  // continuation bytes of the last character
        }
        name.pop_back();  // and its lead byte
        const std::string shortened = name + "\u2026";
        if (TextWidth(cr, shortened, plotstyle::kTitleSize, true) <= maxWidth) {
            return shortened;
        }
    }
    // The bare ellipsis is returned even when it is wider than maxWidth.
    return "\u2026";
}

}  // namespace

void DrawTitle(cairo_t* cr, const PlotLayout& layout, const PlotData& data) {
    const std::string details = "   " + FormatDuration(data.durationSeconds) + "   \u00b7   " +
                                FormatTempo(data.descriptors.tempo);
    const double detailsWidth = TextWidth(cr, details, plotstyle::kTitleSize);
    const std::string rawName = data.fileName.empty() ? "(unnamed)" : data.fileName;
    const std::string name =
        FitName(cr, SanitiseUtf8(rawName), layout.width - kLeft - kRight - detailsWidth);
    const double baseline =
        layout.title.top + layout.title.height * 0.5 + plotstyle::kTitleSize * 0.4;
    DrawText(cr, name, kLeft, baseline, plotstyle::kTitleSize, plotstyle::kText, TextAlign::Left,
             true);
    // Measures the name as fitted, so the details follow directly after a shortened one.
    const double nameWidth = TextWidth(cr, name, plotstyle::kTitleSize, true);
    DrawText(cr, details, kLeft + nameWidth, baseline, plotstyle::kTitleSize,
             plotstyle::kMutedText);
}
