/*
 * Encodes a picture in memory and, in RenderPlot, then writes the finished bytes to a file.
 * EncodePlot checks format and size before any Cairo call, computes the layout and passes it to
 * the PNG or SVG encoder. Both draw through DrawInto but differ in when bytes arrive: PNG is
 * encoded after the drawing, while the SVG surface streams its document and completes it when
 * finished. Cairo reports errors as a status, which the encoders turn into a false return and a
 * message.
 */
#include "plot/RenderPlot.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <exception>
#include <memory>

#include "datastore/AtomicFileWrite.h"
#include "plot/PlotFileName.h"
#include "plot/PlotLayout.h"
#include "plot/PlotPainters.h"

namespace {

constexpr int kMinWidth = 400;
constexpr int kMinHeight = 300;
constexpr int kMaxSide = 8192;  // an image surface of 8192 x 8192 already takes 256 MB

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// Cairo hands the encoded picture over in pieces; they are collected here.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    // An exception must not unwind through Cairo's C code, so a failed append is reported as a
    // status that Cairo passes on.
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        return CAIRO_STATUS_NO_MEMORY;
    }
}

std::string DrawFailure(cairo_status_t status) {
    return std::string("cannot draw plot: ") + cairo_status_to_string(status);
}

void DrawInto(cairo_surface_t* surface, const PlotLayout& layout, const PlotData& data,
              cairo_status_t& status) {
    // cairo_create returns a context in an error state rather than null, and a context keeps its
    // first error while later drawing calls do nothing. One status query after the drawing
    // therefore covers creation and every step, but it has to come before the context is
    // destroyed.
    ContextPtr cr(cairo_create(surface));
    DrawPlot(cr.get(), layout, data);
    status = cairo_status(cr.get());
}

bool EncodePng(const PlotData& data, const PlotLayout& layout, std::string& bytes,
               std::string& error) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) DrawInto(surface.get(), layout, data, status);
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &bytes);
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        error = DrawFailure(status);
        return false;
    }
    return true;
}

bool EncodeSvg(const PlotData& data, const PlotLayout& layout, std::string& bytes,
               std::string& error) {
    // The surface keeps a pointer to bytes and may write to it until it is finished, so the string
    // has to outlive it.
    SurfacePtr surface(
        cairo_svg_surface_create_for_stream(AppendBytes, &bytes, layout.width, layout.height));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) {
        // Makes the document state its size in pixels, the unit the layout is computed in.
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
        DrawInto(surface.get(), layout, data, status);
        // Writes out the rest of the document. Without it the bytes would still be incomplete when
        // the status is checked and success returned.
        cairo_surface_finish(surface.get());
    }
    // An error from AppendBytes during the finish shows up only on the surface, so its status is
    // asked again; an earlier drawing error is kept instead.
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        error = DrawFailure(status);
        return false;
    }
    return true;
}

}  // namespace

bool EncodePlot(const PlotData& data, const std::string& path, std::string& bytes,
                std::string& error, PlotSize size) {
    try {
        const PlotFormat format = PlotFormatOf(path);
        if (format == PlotFormat::Unknown) {
            error = "cannot write plot '" + path + "': unknown format (use a .png or .svg name)";
            return false;
        }
        // The limits themselves are allowed: 400x300 and 8192x8192 both pass.
        if (size.width < kMinWidth || size.height < kMinHeight || size.width > kMaxSide ||
            size.height > kMaxSide) {
            error = "plot size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                    " out of range (" + std::to_string(kMinWidth) + "x" +
                    std::to_string(kMinHeight) + " to " + std::to_string(kMaxSide) + " per side)";
            return false;
        }
        const PlotLayout layout = ComputePlotLayout(size.width, size.height, data.durationSeconds);
        std::string encoded;
        // The encoders append to a local string, so a picture that fails halfway leaves the
        // caller's bytes as they were.
        const bool drawn = format == PlotFormat::Png ? EncodePng(data, layout, encoded, error)
                                                     : EncodeSvg(data, layout, encoded, error);
        if (drawn) bytes = std::move(encoded);
        return drawn;
    } catch (const std::exception& e) {
        error = std::string("cannot draw plot '") + path + "': " + e.what();
    } catch (...) {
        error = "cannot draw plot '" + path + "': unexpected failure";
    }
    return false;
}

bool RenderPlot(const PlotData& data, const std::string& path, std::string& error, PlotSize size) {
    std::string bytes;
    // Nothing touches the file until the whole picture is encoded, so a failed drawing leaves an
    // earlier file at this path alone.
    if (!EncodePlot(data, path, bytes, error, size)) return false;
    const FileStatus written = WriteFileAtomically(path, bytes);
    if (!written.ok()) {
        // A systemError of zero means the failure carries no errno, and its reason text is used
        // instead.
        error = written.systemError != 0
                    ? "cannot write plot '" + path + "': " + DescribeErrno(written.systemError)
                    : "cannot write plot: " + written.reason;
        return false;
    }
    return true;
}
