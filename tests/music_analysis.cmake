# The analysis functions: tempo, hints, loudness.
tavlo_add_test(EstimateTempoTest SOURCES EstimateTempoTest.cpp LIBS music)
