/*
 * Checks the file name and the size, computes the layout and draws the picture through Cairo to a
 * PNG or an SVG file. A PNG is drawn in memory and written afterwards, while an SVG surface is
 * tied to its file from the moment it is created. Both ways note beforehand whether the path
 * exists, so that cleaning up after a failed write spares what was already there. Failures,
 * exceptions included, come back as false with a message.
 */
#include "host/plot/RenderPlot.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "host/plot/PlotLayout.h"
#include "host/plot/PlotPainters.h"

namespace {

constexpr int kMinWidth = 400;
constexpr int kMinHeight = 300;
constexpr int kMaxSide = 8192;  // an image surface of 8192 x 8192 already takes 256 MB

enum class PlotFormat { Png, Svg, Unknown };

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// Only the last extension counts, in any case: "song.svg.PNG" is a PNG.
PlotFormat FormatOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // std::tolower is defined only for unsigned char values and EOF, hence the parameter type: a
    // plain char may be negative for bytes outside ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png"   ? PlotFormat::Png
           : extension == ".svg" ? PlotFormat::Svg
                                 : PlotFormat::Unknown;
}

// Removes what a failed write left behind, but never a file or directory that was there before.
void RemoveIfCreated(const std::string& path, bool existedBefore) {
    std::error_code ignored;
    if (!existedBefore && std::filesystem::is_regular_file(path, ignored)) {
        std::filesystem::remove(path, ignored);
    }
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// Cairo reports only "error while writing"; the system's reason, when there is one, says more.
std::string WriteFailure(const std::string& path, cairo_status_t status, int systemError) {
    std::string message = "cannot write plot '" + path + "': ";
    message += systemError != 0 ? std::strerror(systemError) : cairo_status_to_string(status);
    return message;
}

// An error sticks in a Cairo context, so one look at its status after all the drawing is enough.
// It is read here because the context is destroyed on return.
void DrawInto(cairo_surface_t* surface, const PlotLayout& layout, const PlotData& data,
              cairo_status_t& status) {
    ContextPtr cr(cairo_create(surface));
    DrawPlot(cr.get(), layout, data);
    status = cairo_status(cr.get());
}

bool WritePng(const PlotData& data, const PlotLayout& layout, const std::string& path,
              std::string& error) {
    // Cairo reports failure through the surface's status and not by a null pointer, so the status
    // decides whether drawing starts.
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) {
        DrawInto(surface.get(), layout, data, status);
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw plot: ") + cairo_status_to_string(status);
        return false;
    }
    // Asked before the write, which may create the file. Until here the path has not been touched,
    // so a drawing failure above needs no cleaning up.
    const bool existedBefore = Exists(path);
    // Successful calls do not reset errno, so without this an older error could be named as the
    // reason.
    errno = 0;
    status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        error = WriteFailure(path, status, errno);
        RemoveIfCreated(path, existedBefore);
        return false;
    }
    return true;
}

bool WriteSvg(const PlotData& data, const PlotLayout& layout, const std::string& path,
              std::string& error) {
    // Has to come before the surface is created, because that already opens the file.
    const bool existedBefore = Exists(path);
    errno = 0;
    SurfacePtr surface(cairo_svg_surface_create(path.c_str(), layout.width, layout.height));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        error = WriteFailure(path, status, errno);
        return false;
    }
    // Makes the layout's numbers pixels in the document, as they are in the PNG.
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
    DrawInto(surface.get(), layout, data, status);
    errno = 0;
    // Finishing writes out what is left of the document, so an error such as a full disk may show
    // only now. The surface's status is therefore read after this call, and only when drawing
    // itself reported no error.
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_status(surface.get());
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        error = WriteFailure(path, status, errno);
        RemoveIfCreated(path, existedBefore);
        return false;
    }
    return true;
}

}  // namespace

bool RenderPlot(const PlotData& data, const std::string& path, std::string& error, PlotSize size) {
    try {
        const PlotFormat format = FormatOf(path);
        if (format == PlotFormat::Unknown) {
            error = "cannot write plot '" + path + "': unknown format (use a .png or .svg name)";
            return false;
        }
        // Both limits are inclusive: a width of 400 or 8192 passes, 399 or 8193 does not. Checking
        // here keeps such sizes away from the layout and from Cairo.
        if (size.width < kMinWidth || size.height < kMinHeight || size.width > kMaxSide ||
            size.height > kMaxSide) {
            error = "plot size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                    " out of range (" + std::to_string(kMinWidth) + "x" +
                    std::to_string(kMinHeight) + " to " + std::to_string(kMaxSide) + " per side)";
            return false;
        }
        const PlotLayout layout = ComputePlotLayout(size.width, size.height, data.durationSeconds);
        return format == PlotFormat::Png ? WritePng(data, layout, path, error)
                                         : WriteSvg(data, layout, path, error);
    } catch (const std::exception& e) {
        error = std::string("cannot write plot '") + path + "': " + e.what();
    } catch (...) {
        error = "cannot write plot '" + path + "': unexpected failure";
    }
    return false;
}
