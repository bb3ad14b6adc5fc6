# The analysis functions: tempo, hints, loudness.
tavlo_add_test(EstimateTempoTest SOURCES EstimateTempoTest.cpp LIBS music)
tavlo_add_test(PickPeaksTest SOURCES PickPeaksTest.cpp LIBS music)
tavlo_add_test(ExtractHintsTest SOURCES ExtractHintsTest.cpp LIBS music)
tavlo_add_test(ExtractLoudnessTest SOURCES ExtractLoudnessTest.cpp LIBS music)
tavlo_add_test(MedianTest SOURCES MedianTest.cpp LIBS music)
