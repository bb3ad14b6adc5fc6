# The host's descriptor pictures (plot/).
if(TARGET plotdrawing)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  tavlo_add_test(WaveformEnvelopeTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WaveformEnvelopeTest.cpp
                 LIBS waveform)
  tavlo_add_test(PlotPartsTest
                 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TimeAxisTest.cpp
                         ${CMAKE_CURRENT_SOURCE_DIR}/PlotTextTest.cpp
                         ${CMAKE_CURRENT_SOURCE_DIR}/HintColumnsTest.cpp
                 LIBS plotdrawing)
  tavlo_add_test(RenderPlotTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RenderPlotTest.cpp
                 LIBS plotdrawing PkgConfig::LIBXML2)
endif()
