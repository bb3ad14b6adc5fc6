# Bit-exactness of the loops rewritten for speed against their plain formulations.
tavlo_add_test(PacketIntakeExactnessTest SOURCES PacketIntakeExactnessTest.cpp LIBS music)
