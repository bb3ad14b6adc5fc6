/*
 * Passes the picture request on to the plot module's entry; when that cannot be loaded, the &&
 * stops before the call.
 */
#include "PlotDrawing.h"

#include "HostModule.h"
#include "plot/PlotModule.h"

bool EncodePlotByModule(const PlotData& data, const std::string& path, std::string& bytes,
                        std::string& error) {
    const auto encode = reinterpret_cast<PlotModuleEntry>(
        LoadHostModuleEntry(kPlotModuleFileName, kPlotModuleEntry, "the plot module", error));
    return encode && encode(&data, path.c_str(), &bytes, &error);
}
