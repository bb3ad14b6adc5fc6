# The envelope front end, the analysis engine, the descriptor WAV dumps and the mmio writer.
tavlo_add_test(BiquadFilterTest SOURCES BiquadFilterTest.cpp LIBS music)
tavlo_add_test(MultiBandEnvelopeTest SOURCES MultiBandEnvelopeTest.cpp LIBS music)
tavlo_add_test(TavloBeatExtractTest SOURCES TavloBeatExtractTest.cpp LIBS music)
tavlo_add_test(MmioTest SOURCES MmioTest.cpp LIBS platform)
tavlo_add_test(RegularFileTest SOURCES RegularFileTest.cpp LIBS platform)
tavlo_add_test(DescriptorWavTest SOURCES DescriptorWavTest.cpp LIBS music)
tavlo_add_test(AnalyseSongTest SOURCES AnalyseSongTest.cpp LIBS music decodingcore)
