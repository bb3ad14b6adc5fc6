// The entry point of the plot module. EncodePlot throws nothing, so nothing crosses the
// module's boundary.
#include "plot/PlotModule.h"
#include "plot/RenderPlot.h"

extern "C" __attribute__((visibility("default"))) bool TavloEncodePlot(const PlotData* data,
                                                                       const char* path,
                                                                       std::string* bytes,
                                                                       std::string* error) {
    static_assert(std::is_same_v<decltype(&TavloEncodePlot), PlotModuleEntry>);
    return EncodePlot(*data, path, *bytes, *error);
}
